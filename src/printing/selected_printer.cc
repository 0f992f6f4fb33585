/*
 * Ties a painter's begin and end to an object's lifetime; Finish on an inactive painter returns
 * true.
 */
#include "printing/selected_printer.h"

namespace payquill {

TSelectedPrinter::TSelectedPrinter(QPaintDevice& device) { started_ = canvas_.begin(&device); }

TSelectedPrinter::~TSelectedPrinter() { Finish(); }

bool TSelectedPrinter::Finish() {
  if (!canvas_.isActive()) return true;
  return canvas_.end();
}

}  // namespace payquill
