// The page of a telephone check: where each text goes, in which font and size.
#ifndef PAYQUILL_PRINTING_CHECK_PAGE_H_
#define PAYQUILL_PRINTING_CHECK_PAGE_H_

#include <QString>

#include "printing/page_geometry.h"

class QPainter;
class QPaintDevice;

namespace payquill {

struct TelephoneCheck;

// The three metrics a page is laid out with, read from the selected printer before each run.
struct PrinterMetrics {
  int pageWidth = 0;  // width of the printable area, printer pixels
  int dpiX = 0;       // printer pixels per inch across
  int dpiY = 0;       // printer pixels per inch down
};

PrinterMetrics ReadPrinterMetrics(const QPaintDevice& device);

// The family of the MICR font the line is set in when it is installed.
inline constexpr char kMicrFontFamily[] = "MICR 013 BT";

// kMicrFontFamily when a font of that family is installed, else empty.
QString InstalledMicrFamily();

// Draws the whole check on |canvas| for a device of |geometry| (ReadPageGeometry, or the
// geometry of a page Shifted by the print offsets, drawn on a canvas translated by its shift).
//
// The check is the top 3.5 in of the sheet. Text positions given in inches are measured from
// the sheet's top-left corner, positions given as a fraction of the page width are fractions
// of the sheet's width, so a printer with physical offsets puts every block where a printer
// without them does; on a device whose origin is the sheet's corner this is the layout of the
// printable area exactly. Every text stays inside the printable area (a block moves in, or is
// set smaller when it is wider than the area), the words of the amount wrap to a second line
// or are set smaller when they do not fit, and no text but the MICR line reaches into the
// clear band: the lower blocks rise above it when their font makes them taller.
//
// The MICR line is placed by position from the sheet's right edge, its characters' bottoms
// 3/16 in above the check's bottom edge. It is set in |micrFamily| at 17 points bold, one
// character per position, or drawn from the built-in E-13B outlines when |micrFamily| is
// empty. The canvas font is left as the MICR font when one is used.
void PaintCheckPage(QPainter& canvas, const TelephoneCheck& check, const PageGeometry& geometry,
                    const QString& micrFamily);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_CHECK_PAGE_H_
