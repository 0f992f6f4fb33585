// The page of a telephone check: where each text goes, in which font and size.
#ifndef PAYQUILL_PRINTING_CHECK_PAGE_H_
#define PAYQUILL_PRINTING_CHECK_PAGE_H_

#include <QString>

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

// Draws the whole check on |canvas|, whose origin is the top-left corner of the printable
// area. The MICR line is set in |micrFamily| at 17 points bold, or drawn from the built-in
// E-13B outlines when |micrFamily| is empty. The canvas font is left as the MICR font
// when one is used.
void PaintCheckPage(QPainter& canvas, const TelephoneCheck& check, const PrinterMetrics& metrics,
                    const QString& micrFamily);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_CHECK_PAGE_H_
