// TMainForm: printing. The check on the screen (Print, File > Print Check, File > Print
// Preview), the checks selected in the browser, and the deposit list (File > Deposit List).
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStatusBar>
#include <memory>

#include "app/amount_edit.h"
#include "app/date_edit.h"
#include "app/deposit_list_form.h"
#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/stored_checks.h"
#include "printing/check_page.h"
#include "printing/deposit_list.h"
#include "printing/micr_line.h"
#include "printing/telephone_check.h"

namespace payquill {
namespace {

// The progress of a run of several checks, in a window with a Cancel button that shows
// once the run takes longer than a moment. The window is made at the first page printed, so
// that it cannot come up over the print dialog.
class ProgressWindow final : public PrintProgress {
 public:
  explicit ProgressWindow(QWidget* parent) : parent_(parent) {}

  // Returning false asks for the run to stop. The window is built on the first call, so the total
  // of that call fixes the bar's range for the whole run.
  bool PagePrinted(int printed, int total) override {
    if (dialog_ == nullptr) {
      dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Printing checks..."),
                                                  QStringLiteral("Cancel"), 0, total, parent_);
      dialog_->setObjectName(QStringLiteral("PrintProgress"));
      dialog_->setWindowTitle(QStringLiteral("Print Checks"));
      dialog_->setWindowModality(Qt::WindowModal);
      dialog_->setMinimumDuration(500);
    }
    dialog_->setLabelText(QString("Printed %1 of %2 checks...").arg(printed).arg(total));
    // By default the dialog resets and hides itself once the value reaches the maximum, so the
    // last check closes the window without a separate call.
    dialog_->setValue(printed);  // also lets the window's events through, Cancel among them
    return !dialog_->wasCanceled();
  }

 private:
  QWidget* parent_;
  std::unique_ptr<QProgressDialog> dialog_;
};

// The printer a PDF file is written with: US Letter, the file given.
class PdfFileSelection final : public PrinterSelection {
 public:
  // The printer is set up completely here, so printing to a file needs no dialog.
  explicit PdfFileSelection(const QString& path) : printer_(QPrinter::HighResolution) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(path);
    printer_.setPageSize(QPageSize(QPageSize::Letter));
  }
  // The returned pointer refers to the member printer_, so this object must outlive the print call
  // that uses it.
  QPaintDevice* Select(QWidget*) override { return &printer_; }

 private:
  QPrinter printer_;
};

}  // namespace

void TMainForm::PrintBtnClick() { PrintCheck(); }

void TMainForm::PrintCheck1Click() { PrintCheck(); }

// Takes a copy of the entry fields as they stand, saved or not, so printing needs neither the
// table nor a stored record.
TelephoneCheck TMainForm::CheckOnScreen() const {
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
  // The figures are formatted again from the numeric value instead of being taken from the edit's
  // text, while the words below are copied just as the screen shows them.
  check.amountText = amountNumbers_->Format(amountNumbers_->Value());
  check.amountWords = amountEnglish_->text();
  check.payee = payeeNameEdit_->text();
  check.date = transDate_->CalendarDate();
  return check;
}

// Collects the problems of all the checks first and asks one question for the whole run. Without
// problems it returns true and shows nothing; otherwise the user's answer decides, so a problem
// warns but does not block.
bool TMainForm::MayPrint(std::span<const TelephoneCheck> checks) {
  QStringList problems;
  for (const TelephoneCheck& check : checks) {
    QStringList found = LayOutMicrLine(check).problems;
    const RoutingNumberState routing = CheckRoutingNumber(check.abaNumber);
    if (routing != RoutingNumberState::kValid) {
      // Prepending puts the routing number ahead of the MICR line's problems; the heading
      // prepended further down then lands above both.
      found.prepend(RoutingNumberProblem(check.abaNumber, routing));
    }
    if (found.isEmpty()) continue;
    // A heading is needed only when several checks share the box. A check with a blank number
    // reads "Check without number of" and the payee.
    if (checks.size() > 1) {
      const QString number = check.checkNumber.trimmed();
      found.prepend(QString("Check %1 of %2:")
                        .arg(number.isEmpty() ? "without number" : number, check.payee.trimmed()));
    }
    // Each check adds a single entry, however many problems it has, so the size of the list counts
    // checks. The limit and the remainder below rely on that.
    problems << found.join('\n');
  }
  if (problems.isEmpty()) return true;
  // A long run names the first few checks only.
  constexpr int kNamed = 5;
  QString text = problems.mid(0, kNamed).join("\n\n");
  // With 7 faulty checks, the first 5 are described and the text ends with "... and 2 more
  // checks."
  if (problems.size() > kNamed) {
    text += QString("\n\n... and %1 more checks.").arg(problems.size() - kNamed);
  }
  return dialogs_.Confirm(this, text + "\n\nPrint anyway?");
}

// Builds the options for one run; progress may be null when no progress window is wanted. It can
// open a message box, so it is called before painting starts.
PrintOptions TMainForm::PrintingOptions(PrintProgress* progress) {
  PrintOptions options;
  options.offset = printOffset_;
  options.progress = progress;
  if (options.micrFamily.isEmpty() && !micrNoticeShown_) {
    // The flag is set before the box opens and is not cleared here, so the notice appears at most
    // once while the flag stands, across printing and preview alike.
    micrNoticeShown_ = true;
    dialogs_.Information(this, QString::fromLatin1(kMicrOutlineNotice));
  }
  return options;
}

void TMainForm::PrintCheck() {
  const TelephoneCheck check = CheckOnScreen();
  // The span points at the local check without copying it, which is enough because MayPrint reads
  // it only during the call.
  if (!MayPrint(std::span(&check, 1))) return;
  const PrintResult result =
      PrintTelephoneCheck(check, *setup_.printerSelection, this, PrintingOptions(nullptr));
  // Only a failure is reported; any other outcome, such as a cancelled print dialog, ends quietly.
  if (result.status == PrintResult::Status::kFailed) dialogs_.Error(this, result.message);
}

void TMainForm::PrintPreview1Click() {
  QPrinter* printer = setup_.printerSelection->PreviewPrinter();
  // Declared ahead of the preview dialog so that it is destroyed after it: the dialog keeps using
  // the printer until it goes. It stays empty when the selection supplies a preview printer.
  std::unique_ptr<QPrinter> own;
  if (printer == nullptr) {
    own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    own->setPageSize(QPageSize(QPageSize::Letter));
    printer = own.get();
  }
  const TelephoneCheck check = CheckOnScreen();
  // Check and options are fixed before the dialog opens. The handler can run many times, for
  // instance after a change of page setup, and each run paints from these same two objects.
  const PrintOptions options = PrintingOptions(nullptr);
  QPrintPreviewDialog preview(printer, this);
  preview.setObjectName(QStringLiteral("PrintPreview"));
  preview.setWindowTitle(QStringLiteral("Print Preview"));
  // The lambda captures locals by reference. That holds because exec() blocks until the preview
  // closes, and the connection ends with the dialog.
  connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* device) {
    QPainter canvas(device);
    PaintTelephoneChecks(canvas, *device, std::span(&check, 1), options);
  });
  preview.exec();
}

void TMainForm::PrintStoredChecks(const std::vector<std::int32_t>& records) {
  // With a modal window open, such as the browser, the boxes must belong to that window; a box
  // owned by the blocked main form could end up behind it.
  QWidget* owner = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                                : static_cast<QWidget*>(this);
  // All the selected records are read before the first question or page, so the check for problems
  // and the printing work on the same data.
  const std::vector<TelephoneCheck> checks = ReadStoredChecks(*checks_, records, setup_.language);
  if (checks.empty()) {
    dialogs_.Information(owner, QStringLiteral("Select the checks to print first."));
    return;
  }
  if (!MayPrint(checks)) return;
  ProgressWindow progress(owner);
  const PrintResult result =
      PrintTelephoneChecks(checks, *setup_.printerSelection, owner, PrintingOptions(&progress));
  if (result.status == PrintResult::Status::kFailed) {
    dialogs_.Error(owner, result.message);
  } else if (!result.message.isEmpty()) {
    dialogs_.Information(owner, result.message);
  }
}

void TMainForm::DepositList1Click() {
  if (!databaseAvailable_) return;
  // The same date format goes to the form and to the list, so the dates chosen and the dates
  // printed look alike.
  const QString format = transDate_->Format();
  TDepositListForm form(this, format, QDate::currentDate());
  const int choice = form.exec();
  // Besides its two buttons the form can also be closed or cancelled; those results end the
  // command here.
  if (choice != TDepositListForm::kPrint && choice != TDepositListForm::kSavePdf) return;
  const QDate from = form.FromDate()->date();
  const QDate to = form.ToDate()->date();
  const DepositList list = ReadDeposits(*checks_, from, to, format);
  // An empty list stops before a printer or a file name is asked for.
  if (list.entries.empty()) {
    dialogs_.Information(
        this, QString("There are no checks dated from %1 to %2.").arg(list.from, list.to));
    return;
  }
  PrintResult result;
  QString savedTo;
  if (choice == TDepositListForm::kPrint) {
    result = PrintDepositList(list, *setup_.printerSelection, this);
  } else {
    // A portable copy suggests its own folder; an installed one the user's documents.
    const QString folder = folders_.perUser
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : ProgramDir();
    // The dates are written with hyphens, not in the display format, whose separators may be
    // slashes that a file name cannot hold.
    const QString name = QDir(folder).filePath(QString("deposits %1 to %2.pdf")
                                                   .arg(from.toString(QStringLiteral("yyyy-MM-dd")),
                                                        to.toString(QStringLiteral("yyyy-MM-dd"))));
    // A hook in setup_ takes the place of the file dialog when it is set; both give an empty name
    // for "no file chosen", which ends the command with nothing written.
    savedTo = setup_.chooseSaveFile
                  ? setup_.chooseSaveFile(this, name)
                  : QFileDialog::getSaveFileName(this, QStringLiteral("Save Deposit List"), name,
                                                 QStringLiteral("PDF files (*.pdf)"));
    if (savedTo.isEmpty()) return;
    // The PDF goes through the same PrintDepositList as paper; only the printer selection differs.
    // It has to stay alive until that call returns.
    PdfFileSelection file(savedTo);
    result = PrintDepositList(list, file, this);
  }
  if (result.status == PrintResult::Status::kFailed) {
    // savedTo is empty after printing on paper, so only a PDF is announced, for 10 seconds. A
    // cancelled print shows nothing.
    dialogs_.Error(this, result.message);
  } else if (result.status == PrintResult::Status::kPrinted && !savedTo.isEmpty()) {
    statusBar()->showMessage(QString("Deposit list saved in %1").arg(savedTo), 10000);
  }
}

// Judges the number as it is being entered and only shows the result beside the field; nothing is
// blocked here. MayPrint applies the same CheckRoutingNumber again before printing.
void TMainForm::ABANumberChange() {
  switch (CheckRoutingNumber(abaNumber_->text())) {
    case RoutingNumberState::kEmpty:
      // The old colour may stay on the empty label, since each case that shows text sets its own.
      abaCheckLbl_->clear();
      break;
    case RoutingNumberState::kNotNineDigits:
      abaCheckLbl_->setText(QStringLiteral("\u2717 Not nine digits"));
      abaCheckLbl_->setStyleSheet(QStringLiteral("color: #b00000;"));
      break;
    case RoutingNumberState::kBadCheckDigit:
      abaCheckLbl_->setText(QStringLiteral("\u2717 Check digit does not match"));
      abaCheckLbl_->setStyleSheet(QStringLiteral("color: #b00000;"));
      break;
    case RoutingNumberState::kValid:
      abaCheckLbl_->setText(QStringLiteral("\u2713 Check digit correct"));
      abaCheckLbl_->setStyleSheet(QStringLiteral("color: #006000;"));
      break;
  }
}

}  // namespace payquill
