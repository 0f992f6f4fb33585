/*
 * Draws blocks of text and shrinks them to the width of the bounds. Fit measures the lines at ever
 * smaller scales and returns a Placement, with which BlockOut draws the same lines. Both work
 * through the canvas's current font, which Fit restores and BlockOut leaves at the last line's
 * size.
 */
#include "printing/check_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace payquill {
namespace {

// The smallest size a block is set in; below it nothing is readable, and the loop ends.
constexpr double kSmallestPoints = 1;

}  // namespace

void CheckCanvas::SetFont(const QString& family, double points, QFont::Weight weight) {
  QFont font(family);
  font.setPointSizeF(points);
  font.setWeight(weight);
  canvas_.setFont(font);
}

void CheckCanvas::SetSize(double points) {
  QFont font = canvas_.font();
  font.setPointSizeF(points);
  canvas_.setFont(font);
}

double CheckCanvas::Size() const { return canvas_.font().pointSizeF(); }

int CheckCanvas::LineHeight() const {
  return canvas_.fontMetrics().size(Qt::TextSingleLine, "Wg").height();
}

int CheckCanvas::TextWidth(const QString& text) const {
  return canvas_.fontMetrics().horizontalAdvance(text);
}

void CheckCanvas::TextOut(int x, int y, const QString& text) {
  if (text.isEmpty()) return;
  // drawText takes the baseline, so adding the ascent makes y the top of the line.
  canvas_.drawText(x, y + canvas_.fontMetrics().ascent(), text);
}

CheckCanvas::Placement CheckCanvas::Fit(int x, int y, std::span<const BlockLine> lines) {
  const double kept = Size();
  Placement placement;
  // Each step sets the block 2% smaller, so the widest line ends within 2% of the width.
  for (double scale = 1;; scale *= 0.98) {
    int widest = 0;
    int height = 0;
    for (const BlockLine& line : lines) {
      SetSize(line.points * scale);
      widest = std::max(widest, TextWidth(line.text));
      height += LineHeight();
    }
    placement.scale = scale;
    placement.height = height;
    // Needs at least one line, as the first one's size decides when to give up. Only the width is
    // fitted, not the height.
    if (widest <= bounds_.width() || lines.front().points * scale <= kSmallestPoints) {
      // The left edge wins: with bounds from 10, width 100 and widest 60, x 80 becomes 50, while a
      // block still too wide starts at 10.
      placement.x =
          std::max(std::min(x, bounds_.left() + bounds_.width() - widest), bounds_.left());
      break;
    }
  }
  placement.y = std::max(y, bounds_.top());
  SetSize(kept);
  return placement;
}

int CheckCanvas::BlockOut(const Placement& placement, std::span<const BlockLine> lines) {
  int y = placement.y;
  for (const BlockLine& line : lines) {
    SetSize(line.points * placement.scale);
    TextOut(placement.x, y, line.text);
    y += LineHeight();
  }
  // The y just below the block, where the next one can start.
  return y;
}

}  // namespace payquill
