// TMainForm: the command handlers of the tool bar and the menus.
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>

#include "app/about_box.h"
#include "app/amount_edit.h"
#include "app/date_edit.h"
#include "app/dialogs.h"
#include "app/help_window.h"
#include "app/main_form.h"

namespace payquill {

void TMainForm::ClearCheckClick() { ClearEntryFields(); }

void TMainForm::HelpBtnClick() { ShowHelpContents(); }

void TMainForm::Contents1Click() { ShowHelpContents(); }

void TMainForm::ShowHelpContents() {
  QDir::setCurrent(ProgramDir());
  // The help window is made at the first request and kept for later ones; as a child of the main
  // form it is deleted with it.
  if (helpWindow_ == nullptr) helpWindow_ = new THelpWindow(this);
  const QString path = QDir(folders_.help).filePath(QString::fromLatin1(kHelpFileName));
  if (!helpWindow_->ShowContents(path)) {
    dialogs_.Error(this, QStringLiteral("Cannot open the help file %1.").arg(path));
  }
}

void TMainForm::About1Click() {
  // This is a copy, so the move into the about box leaves the hook in setup_ usable the next time.
  // An empty hook falls back to the desktop's own handler.
  std::function<bool(const QUrl&)> openUrl = setup_.openUrl;
  if (!openUrl) openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  // OpenChecks sets the file name before it tries the folder or the table, so the box gets the
  // path even when opening failed.
  TAboutBox about(this, dialogs_, std::move(openUrl), checksFileName_);
  about.exec();
}

void TMainForm::ExitBtnClick() { close(); }

void TMainForm::Exit1Click() { close(); }

}  // namespace payquill
