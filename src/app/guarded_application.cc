/*
 * Runs each event delivery inside a try block and turns a caught exception into a call of the
 * stored reporter.
 */
#include "app/guarded_application.h"

#include <exception>

#include "engine/kestrel_error.h"

namespace payquill {

GuardedApplication::GuardedApplication(int& argc, char** argv, Reporter report)
    : QApplication(argc, argv), report_(std::move(report)) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EKestrelError& error) {
    // The test matters because calling an empty std::function would throw again from inside this
    // handler.
    if (report_) report_(QStringLiteral("Database error"), QString::fromUtf8(error.what()));
  } catch (const std::exception& error) {
    if (report_) report_(QStringLiteral("Error"), QString::fromUtf8(error.what()));
  }
  return false;
}

}  // namespace payquill
