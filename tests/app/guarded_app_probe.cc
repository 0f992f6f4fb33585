// A program built on GuardedApplication, for guarded_application_test.cc: a real window whose
// button's handler raises an engine error when clicked. The probe prints what the reporter
// was given, then that the event loop went on, and quits; exit status 0 after one report.
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/guarded_application.h"
#include "engine/kestrel_error.h"

int main(int argc, char** argv) {
  using namespace payquill;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int reports = 0;
  GuardedApplication app(argc, argv, [&reports](const QString& caption, const QString& text) {
    std::printf("reported: %s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    ++reports;
  });
  QPushButton button("Save");
  QObject::connect(&button, &QPushButton::clicked,
                   [] { throw EKestrelError("Index file not open: last.ndx"); });
  button.show();
  QTimer::singleShot(0, &button, &QPushButton::click);
  QTimer::singleShot(10, [&] {
    std::printf("still running\n");
    std::fflush(stdout);
    QApplication::quit();
  });
  QApplication::exec();
  return reports == 1 ? 0 : 1;
}
