// Text on the check's canvas, kept inside the printable area.
//
// Every text is measured with the font it is drawn in, on the device it is drawn on. A block
// of lines that would reach past the printable area's right edge moves left as a whole; one
// that is wider than the area is set smaller until it fits. Positions give the top-left
// corner of a text's cell, in device pixels.
#ifndef PAYQUILL_PRINTING_CHECK_CANVAS_H_
#define PAYQUILL_PRINTING_CHECK_CANVAS_H_

#include <QFont>
#include <QRect>
#include <QString>
#include <span>

class QPainter;

namespace payquill {

// One line of a block: its text and its size in points.
struct BlockLine {
  QString text;
  double points = 12;
};

class CheckCanvas {
 public:
  // |bounds| is the printable area in device pixels.
  CheckCanvas(QPainter& canvas, QRect bounds) : canvas_(canvas), bounds_(bounds) {}

  const QRect& Bounds() const { return bounds_; }

  void SetFont(const QString& family, double points, QFont::Weight weight);
  void SetSize(double points);
  double Size() const;

  // The height of one line: the text "Wg" measured in the font in effect.
  int LineHeight() const;
  // The advance of |text| in the font in effect.
  int TextWidth(const QString& text) const;
  // Draws |text| as it is, its cell's top-left corner at (x, y).
  void TextOut(int x, int y, const QString& text);

  // Where a block of |lines| starting at (x, y) is drawn and how far its sizes are scaled.
  struct Placement {
    int x = 0;
    int y = 0;
    double scale = 1;  // the sizes are multiplied by this
    int height = 0;    // from the first line's top to the last line's bottom
  };
  // Fits the block into the bounds: moved left (and right of the left edge), down below the
  // top edge, and set smaller while it is wider than the bounds.
  Placement Fit(int x, int y, std::span<const BlockLine> lines);
  // Draws the block as Fit placed it (or as |placement| was moved since) and returns the
  // y below its last line. The font size in effect afterwards is the last line's.
  int BlockOut(const Placement& placement, std::span<const BlockLine> lines);

 private:
  QPainter& canvas_;
  QRect bounds_;
};

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_CHECK_CANVAS_H_
