/*
 * Builds a reusable help dialog once, then reloads its browser from a file on each request.
 */
#include "app/help_window.h"

#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace payquill {

THelpWindow::THelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Payquill Help"));
  resize(560, 520);
  browser_->setOpenExternalLinks(true);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  // Closing only hides the dialog, so a later ShowContents can bring it back.
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(close, 0, Qt::AlignRight);
}

bool THelpWindow::ShowContents(const QString& path) {
  QFile file(path);
  // Returning here leaves earlier contents untouched.
  if (!file.open(QIODevice::ReadOnly)) return false;
  browser_->setHtml(QString::fromUtf8(file.readAll()));
  browser_->moveCursor(QTextCursor::Start);
  // For a window already open behind others, show() changes nothing; the next two calls bring it
  // forward.
  show();
  raise();
  activateWindow();
  return true;
}

}  // namespace payquill
