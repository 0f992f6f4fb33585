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
#include "printing/telephone_check.h"

namespace payquill {

void TMainForm::PrintBtnClick() { PrintCheck(); }

void TMainForm::PrintCheck1Click() { PrintCheck(); }

void TMainForm::PrintCheck() {
  TelephoneCheck check;
  check.firstName = firstEdit_->text();
  check.lastName = lastEdit_->text();
  check.address = addressEdit_->text();
  check.city = cityEdit_->text();
  check.state = stateEdit_->text();
  check.zip = zipEdit_->text();
  check.bankName = bankName_->text();
  check.bankAddress = bankAddress_->text();
  check.bankCity = bankCity_->text();
  check.bankState = bankState_->text();
  check.bankZip = bankZip_->text();
  check.abaNumber = abaNumber_->text();
  check.accountNumber = accountNumber_->text();
  check.checkNumber = checkNumber_->text();
  check.amountText = QString::number(amountNumbers_->Value(), 'f', 2);
  check.amountWords = amountEnglish_->text();
  check.payee = payeeNameEdit_->text();
  check.date = transDate_->CalendarDate();
  const PrintResult result = PrintTelephoneCheck(check, *setup_.printerSelection, this);
  if (result.status == PrintResult::Status::kFailed) dialogs_.Error(this, result.message);
}

void TMainForm::ClearCheckClick() { ClearEntryFields(); }

void TMainForm::HelpBtnClick() { ShowHelpContents(); }

void TMainForm::Contents1Click() { ShowHelpContents(); }

void TMainForm::ShowHelpContents() {
  QDir::setCurrent(ProgramDir());
  if (helpWindow_ == nullptr) helpWindow_ = new THelpWindow(this);
  const QString path = QDir(ProgramDir()).filePath(QString::fromLatin1(kHelpFileName));
  if (!helpWindow_->ShowContents(path)) {
    dialogs_.Error(this, QStringLiteral("Cannot open the help file %1.").arg(path));
  }
}

void TMainForm::About1Click() {
  std::function<bool(const QUrl&)> openUrl = setup_.openUrl;
  if (!openUrl) openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  TAboutBox about(this, dialogs_, std::move(openUrl));
  about.exec();
}

void TMainForm::ExitBtnClick() { close(); }

void TMainForm::Exit1Click() { close(); }

}  // namespace payquill
