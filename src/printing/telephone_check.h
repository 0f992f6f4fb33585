// The telephone check print run: one check, one page, on the printer the user picks.
//
// The run draws the check that the entry window holds. It validates nothing: every text
// prints as it stands (names, cities, states and zips lose their trailing blanks, the three
// numbers of the MICR line lose their blanks at both ends). Positions on the page are in
// printer pixels from the top-left corner of the printable area, so the page lands in the
// same place at any printer resolution.
#ifndef PAYQUILL_PRINTING_TELEPHONE_CHECK_H_
#define PAYQUILL_PRINTING_TELEPHONE_CHECK_H_

#include <QDate>
#include <QPrinter>
#include <QString>

class QPaintDevice;
class QWidget;

namespace payquill {

// The check as the entry window holds it, field by field, exactly as typed.
struct TelephoneCheck {
  // Payor.
  QString firstName;
  QString lastName;
  QString address;
  QString city;
  QString state;
  QString zip;
  // Payor's bank.
  QString bankName;
  QString bankAddress;
  QString bankCity;
  QString bankState;
  QString bankZip;
  QString abaNumber;
  QString accountNumber;
  // The check itself.
  QString checkNumber;
  QString amountText;   // the amount in figures as the amount field shows it ("1234.50")
  QString amountWords;  // the words field as it stands, also when the user overwrote it
  QString payee;
  QDate date;  // the check date; a null date (emptied field) prints as empty text
};

// Where a print run gets its printer. The program shows the print dialog
// (PrintDialogSelection); tests answer for the user with a device of their own.
class PrinterSelection {
 public:
  virtual ~PrinterSelection() = default;

  // Lets the user choose and set up a printer. Returns the device to print on, owned by this
  // object and valid until the next call or its destruction, or nullptr when the user
  // cancelled. When the device is a QPrinter its error state is checked after the job.
  virtual QPaintDevice* Select(QWidget* parent) = 0;
};

// The standard print dialog on a QPrinter at the printer's full resolution, on US Letter
// paper until the user picks another size. The printer
// outlives each run, so the user's choice (printer, "Print to File" and its file name) is
// offered again on the next run. A dialog is created for each run and freed after it.
class PrintDialogSelection final : public PrinterSelection {
 public:
  PrintDialogSelection();
  QPaintDevice* Select(QWidget* parent) override;
  QPrinter& Printer() { return printer_; }

 private:
  QPrinter printer_;
};

// How a print run ended.
struct PrintResult {
  enum class Status {
    kPrinted,    // the page was drawn and the job ended normally
    kCancelled,  // the user cancelled the dialog: no job was started, nothing printed
    kFailed,     // the printer refused the job or reported an error; |message| says what
  };
  Status status = Status::kCancelled;
  QString message;  // for kFailed: a complete sentence for an error box; empty otherwise
};

// The whole print run: asks |selection| for a printer (the print dialog, parented to
// |parent|), then starts a job, draws the page and ends the job. The job is always ended,
// also when drawing fails. Failures come back in the result; the caller shows
// |message| in an error box (caption "Print Check" suits).
PrintResult PrintTelephoneCheck(const TelephoneCheck& check, PrinterSelection& selection,
                                QWidget* parent = nullptr);

// The text of the MICR line: two blanks, On-Us ("C"), check number, On-Us, blank,
// Transit ("A"), ABA number, Transit, blank, account number, On-Us. The three numbers are
// stripped of blanks at both ends: "  C1001C A123456789A 987654C".
QString MicrLineText(const TelephoneCheck& check);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_TELEPHONE_CHECK_H_
