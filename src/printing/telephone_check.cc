#include "printing/telephone_check.h"

#include <QPagedPaintDevice>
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

// Check stock is US Letter: the check is the top 3.5 in of a Letter sheet, and its MICR
// positions are measured from the sheet's right edge. The user may still pick another size
// in the dialog.
PrintDialogSelection::PrintDialogSelection() : printer_(QPrinter::HighResolution) {
  printer_.setPageSize(QPageSize(QPageSize::Letter));
}

QPaintDevice* PrintDialogSelection::Select(QWidget* parent) {
  QPrintDialog dialog(&printer_, parent);
  // No ranges to choose from: the run prints the checks it was given.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return &printer_;
}

int PaintTelephoneChecks(QPainter& canvas, QPaintDevice& device,
                         std::span<const TelephoneCheck> checks, const PrintOptions& options) {
  auto* paged = dynamic_cast<QPagedPaintDevice*>(&device);
  // The offsets move the whole page as it is laid out, the MICR line with it.
  const ShiftedPage page = Shifted(ReadPageGeometry(device), options.offset);
  const int total = static_cast<int>(checks.size());
  int printed = 0;
  for (const TelephoneCheck& check : checks) {
    if (printed > 0 && (paged == nullptr || !paged->newPage())) break;
    canvas.save();
    canvas.translate(page.shift);
    PaintCheckPage(canvas, check, page.geometry, options.micrFamily);
    canvas.restore();
    ++printed;
    if (options.progress != nullptr && printed < total &&
        !options.progress->PagePrinted(printed, total)) {
      break;
    }
  }
  return printed;
}

PrintResult PrintTelephoneCheck(const TelephoneCheck& check, PrinterSelection& selection,
                                QWidget* parent, const PrintOptions& options) {
  return PrintTelephoneChecks(std::span(&check, 1), selection, parent, options);
}

PrintResult PrintTelephoneChecks(std::span<const TelephoneCheck> checks,
                                 PrinterSelection& selection, QWidget* parent,
                                 const PrintOptions& options) {
  QPaintDevice* device = selection.Select(parent);
  if (device == nullptr) return PrintResult{PrintResult::Status::kCancelled, QString()};
  const QPrinter* printer = dynamic_cast<const QPrinter*>(device);
  const PrinterMetrics metrics = ReadPrinterMetrics(*device);
  if (metrics.pageWidth <= 0 || metrics.dpiX <= 0 || metrics.dpiY <= 0) {
    return Failed(QString("The check could not be printed: %1 reports no printable area.")
                      .arg(Destination(printer)));
  }
  if (checks.size() > 1 && dynamic_cast<const QPagedPaintDevice*>(device) == nullptr) {
    return Failed(QString("The checks could not be printed: %1 holds one page only.")
                      .arg(Destination(printer)));
  }

  bool ended = false;
  int printed = 0;
  {
    TSelectedPrinter job(*device);
    if (!job.Started()) {
      return Failed(QString("The check could not be printed: %1 could not be opened for "
                            "printing.")
                        .arg(Destination(printer)));
    }
    printed = PaintTelephoneChecks(job.Canvas(), *device, checks, options);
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
  if (printed < static_cast<int>(checks.size())) {
    return PrintResult{
        PrintResult::Status::kCancelled,
        QString("Printing stopped: %1 of %2 checks were printed.").arg(printed).arg(checks.size())};
  }
  return PrintResult{PrintResult::Status::kPrinted, QString()};
}

}  // namespace payquill
