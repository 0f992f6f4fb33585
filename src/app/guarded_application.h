// The program's QApplication. An exception that leaves an event handler (an engine error the
// table components raise, EKestrelError, or any other) would end the program: Qt cannot carry
// it through its event loop. Here it is caught where Qt delivers the event, shown to the user
// through the reporter, and the event counts as handled, so the program goes on running.
#pragma once

#include <QApplication>
#include <functional>

namespace payquill {

class GuardedApplication : public QApplication {
 public:
  // Shows an error: a caption and the text, both in the user's language.
  using Reporter = std::function<void(const QString& caption, const QString& text)>;

  GuardedApplication(int& argc, char** argv, Reporter report);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Reporter report_;
};

}  // namespace payquill
