#include "printing/telephone_check.h"

#include <QPrintDialog>
#include <QPrinter>

#include "printing/check_page.h"
#include "printing/selected_printer.h"

namespace payquill {
namespace {

// Names the place the page was going to: the output file when printing to a file, else the
// printer.
QString Destination(const QPrinter* printer) {
  if (printer == nullptr) return "the printer";
  if (!printer->outputFileName().isEmpty()) {
    return QString("the file \"%1\"").arg(printer->outputFileName());
  }
  if (!printer->printerName().isEmpty()) {
    return QString("the printer \"%1\"").arg(printer->printerName());
  }
  return "the printer";
}

PrintResult Failed(const QString& message) {
  return PrintResult{PrintResult::Status::kFailed, message};
}

}  // namespace

// Check stock is US Letter: the page reaches 8.3 in across (the notice's longest line ends
// there), which is wider than an A4 sheet's printable area. The user may still pick another
// size in the dialog.
PrintDialogSelection::PrintDialogSelection() : printer_(QPrinter::HighResolution) {
  printer_.setPageSize(QPageSize(QPageSize::Letter));
}

QPaintDevice* PrintDialogSelection::Select(QWidget* parent) {
  QPrintDialog dialog(&printer_, parent);
  // One page, no ranges to choose from.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return &printer_;
}

PrintResult PrintTelephoneCheck(const TelephoneCheck& check, PrinterSelection& selection,
                                QWidget* parent) {
  QPaintDevice* device = selection.Select(parent);
  if (device == nullptr) return PrintResult{PrintResult::Status::kCancelled, QString()};
  const QPrinter* printer = dynamic_cast<const QPrinter*>(device);
  const PrinterMetrics metrics = ReadPrinterMetrics(*device);
  if (metrics.pageWidth <= 0 || metrics.dpiX <= 0 || metrics.dpiY <= 0) {
    return Failed(QString("The check could not be printed: %1 reports no printable area.")
                      .arg(Destination(printer)));
  }

  bool ended = false;
  {
    TSelectedPrinter job(*device);
    if (!job.Started()) {
      return Failed(QString("The check could not be printed: %1 could not be opened for "
                            "printing.")
                        .arg(Destination(printer)));
    }
    PaintCheckPage(job.Canvas(), check, metrics, InstalledMicrFamily());
    ended = job.Finish();
  }
  if (!ended || (printer != nullptr && printer->printerState() == QPrinter::Error)) {
    return Failed(QString("The check could not be printed: %1 reported an error while "
                          "printing.")
                      .arg(Destination(printer)));
  }
  if (printer != nullptr && printer->printerState() == QPrinter::Aborted) {
    return Failed(QString("The check was not printed: the print job on %1 was aborted.")
                      .arg(Destination(printer)));
  }
  return PrintResult{PrintResult::Status::kPrinted, QString()};
}

}  // namespace payquill
