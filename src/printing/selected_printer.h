// The print job of one print run.
#ifndef PAYQUILL_PRINTING_SELECTED_PRINTER_H_
#define PAYQUILL_PRINTING_SELECTED_PRINTER_H_

#include <QPainter>

class QPaintDevice;

namespace payquill {

// Owns one print job on a device chosen by the print dialog. Creating it starts the job
// (QPainter::begin); destroying it ends the job (QPainter::end), which hands the page to the
// printer or closes the output file. The job is therefore never left open, also when the
// drawing between start and end throws.
class TSelectedPrinter {
 public:
  explicit TSelectedPrinter(QPaintDevice& device);
  ~TSelectedPrinter();

  TSelectedPrinter(const TSelectedPrinter&) = delete;
  TSelectedPrinter& operator=(const TSelectedPrinter&) = delete;

  // True when the device accepted the job. When false there is nothing to draw on and
  // nothing to end.
  bool Started() const { return started_; }

  // The canvas of the page. REQUIRES: Started() and not yet Finish()ed.
  QPainter& Canvas() { return canvas_; }

  // Ends the job now. Returns false when the device reported a failure while ending it.
  // Calling it again, or destroying the object afterwards, does nothing more.
  bool Finish();

 private:
  QPainter canvas_;
  bool started_ = false;
};

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_SELECTED_PRINTER_H_
