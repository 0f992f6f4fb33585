// The telephone check print run: one check a page, on the printer the user picks.
//
// The run draws the checks it is given. It validates nothing (the caller asks the user about
// MICR fields that do not fit and routing numbers that fail their check digit before it
// starts): every text prints as it stands (names, cities, states and zips lose their
// trailing blanks, the three numbers of the MICR line lose their blanks at both ends).
// Positions are measured from the physical sheet (check_page.h), so the page lands in the
// same place at any printer resolution and with any printer's physical offsets.
#ifndef PAYQUILL_PRINTING_TELEPHONE_CHECK_H_
#define PAYQUILL_PRINTING_TELEPHONE_CHECK_H_

#include <QDate>
#include <QPrinter>
#include <QString>
#include <span>

#include "printing/check_page.h"
#include "printing/micr_line.h"
#include "printing/page_geometry.h"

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

  // The printer a print preview lays the page out for (its paper and margins), or nullptr
  // when there is none; the preview then uses a printer of its own on US Letter paper.
  virtual QPrinter* PreviewPrinter() { return nullptr; }
};

// The standard print dialog on a QPrinter at the printer's full resolution, on US Letter
// paper until the user picks another size. The printer
// outlives each run, so the user's choice (printer, "Print to File" and its file name) is
// offered again on the next run. A dialog is created for each run and freed after it.
class PrintDialogSelection final : public PrinterSelection {
 public:
  PrintDialogSelection();
  QPaintDevice* Select(QWidget* parent) override;
  QPrinter* PreviewPrinter() override { return &printer_; }
  QPrinter& Printer() { return printer_; }

 private:
  QPrinter printer_;
};

// How a print run ended.
struct PrintResult {
  enum class Status {
    kPrinted,    // the page was drawn and the job ended normally
    kCancelled,  // the user cancelled the dialog (no job was started, nothing printed), or
                 // stopped a run of several checks (|message| says how many were printed)
    kFailed,     // the printer refused the job or reported an error; |message| says what
  };
  Status status = Status::kCancelled;
  QString message;  // for kFailed: a complete sentence for an error box; for a stopped run
                    // of several checks, how many were printed; empty otherwise
};

// Told after each page of a run of several checks; returns false to stop the run (the
// pages drawn so far are printed).
class PrintProgress {
 public:
  virtual ~PrintProgress() = default;
  virtual bool PagePrinted(int printed, int total) = 0;
};

// How a run draws its pages.
struct PrintOptions {
  PrintOffset offset;  // the [Print] offsets of the settings file
  // The MICR font's family, or empty for the built-in E-13B outlines; by default the
  // installed MICR font, when there is one.
  QString micrFamily = InstalledMicrFamily();
  PrintProgress* progress = nullptr;  // none: the run cannot be stopped
};

// The whole print run: asks |selection| for a printer (the print dialog, parented to
// |parent|), then starts a job, draws the page and ends the job. The job is always ended,
// also when drawing fails. Failures come back in the result; the caller shows
// |message| in an error box (caption "Print Check" suits).
PrintResult PrintTelephoneCheck(const TelephoneCheck& check, PrinterSelection& selection,
                                QWidget* parent = nullptr, const PrintOptions& options = {});

// The same for several checks: one print job, one check a page, in the order given.
// |options.progress| hears of every page and may stop the run.
PrintResult PrintTelephoneChecks(std::span<const TelephoneCheck> checks,
                                 PrinterSelection& selection, QWidget* parent = nullptr,
                                 const PrintOptions& options = {});

// Draws |checks| one a page on |canvas|, which is active on |device| (a print preview's
// printer, or a job started by the runs above). Returns the number of pages drawn: all of
// them, or fewer when the progress stopped the run or the device holds one page only.
int PaintTelephoneChecks(QPainter& canvas, QPaintDevice& device,
                         std::span<const TelephoneCheck> checks, const PrintOptions& options);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_TELEPHONE_CHECK_H_
