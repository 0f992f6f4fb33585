// Where a paint device's pixels lie on the physical sheet of paper.
//
// A printer draws only inside its printable area, and its device coordinates usually start at
// that area's top-left corner, some way in from the sheet's edges (the printer's physical
// offsets). What must land at a fixed place on the check (the MICR line, the clear band) is
// measured from the sheet itself; PageGeometry converts between the two.
#ifndef PAYQUILL_PRINTING_PAGE_GEOMETRY_H_
#define PAYQUILL_PRINTING_PAGE_GEOMETRY_H_

#include <QPointF>
#include <QRect>

class QPaintDevice;

namespace payquill {

// A shift of the whole printed page, in hundredths of an inch, for printers that feed the
// sheet a little off: positive x moves the print to the right, positive y down.
struct PrintOffset {
  int x = 0;
  int y = 0;
};

struct PageGeometry {
  int dpiX = 0;  // device pixels per inch across
  int dpiY = 0;  // device pixels per inch down
  // The printable area in device pixels.
  QRect printable;
  // The sheet's top-left corner in device pixels: (0, 0) when the device's origin is the
  // sheet's corner, negative by the physical offsets when it is the printable area's.
  QPointF sheetOrigin;
  // The sheet's size in inches.
  double sheetWidthInches = 0;
  double sheetHeightInches = 0;

  // Device pixels of a point given in inches from the sheet's top-left corner.
  double SheetX(double inches) const { return sheetOrigin.x() + inches * dpiX; }
  double SheetY(double inches) const { return sheetOrigin.y() + inches * dpiY; }
};

// The geometry of |device|. A QPrinter or QPdfWriter tells its sheet and printable area
// through its page layout (a QPrinter in full-page mode has its origin at the sheet's corner);
// any other device is taken as a sheet that is all printable area.
PageGeometry ReadPageGeometry(const QPaintDevice& device);

// A page moved by print offsets: the whole page is drawn |shift| device pixels away from
// where the geometry puts it, and laid out within |geometry|'s printable area narrowed so
// that every text is still inside the device's printable area once moved.
struct ShiftedPage {
  PageGeometry geometry;
  QPointF shift;
};
ShiftedPage Shifted(const PageGeometry& geometry, PrintOffset offset);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_PAGE_GEOMETRY_H_
