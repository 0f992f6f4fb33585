#include "printing/micr_e13b.h"

#include <QPainter>
#include <array>
#include <span>

namespace payquill {
namespace {

// Geometry. E-13B characters are laid out on a square grid of 0.013 in; we draw on half of
// that, a cell of 0.0065 in, so that thin strokes can be 2 cells (0.013 in) and heavy ones
// 3 to 5. Every character is 18 cells tall (18 x 0.0065 = 0.117 in, the E-13B height) and
// fits in 14 cells across (0.091 in, the widest E-13B character); narrower characters sit at
// the right of those 14 cells, so that the right edges of all characters lie exactly one
// pitch (0.125 in) apart and the gap between two characters is never less than 0.034 in.
//
// Each character is a union of axis-parallel rectangles, given as
// {left column, top row, right column, bottom row}, right and bottom exclusive, row 0 at
// the top. The digits follow the E-13B style: thin upper strokes and heavy lower blocks
// (it is the distribution of ink along each vertical slice that a reader sorter tells the
// characters apart by). The four symbols are made of bars and squares:
//   Transit  a full-height bar with two squares to its right, top and bottom  "|:"
//   Amount   a full-height bar between a square at the top left and one at the bottom right
//   On-Us    two heavy bars over the upper 2/3 and a square at the bottom right
//   Dash     three short bars across the middle
constexpr double kCellInches = 0.0065;
constexpr int kBoxCells = 14;  // the 0.091 in every character ends at

struct CellRect {
  int left, top, right, bottom;
};

constexpr CellRect kDigit0[] = {{2, 0, 14, 2}, {2, 16, 14, 18}, {2, 0, 6, 18}, {10, 0, 14, 18}};
constexpr CellRect kDigit1[] = {{10, 0, 14, 18}, {6, 11, 10, 18}};
constexpr CellRect kDigit2[] = {
    {4, 0, 14, 2}, {11, 0, 14, 9}, {4, 7, 14, 9}, {4, 7, 9, 18}, {4, 15, 14, 18}};
constexpr CellRect kDigit3[] = {{3, 0, 12, 2},  {9, 0, 12, 9},   {5, 7, 12, 9},
                                {8, 7, 14, 18}, {1, 15, 14, 18}, {1, 12, 4, 18}};
constexpr CellRect kDigit4[] = {{1, 0, 4, 12}, {1, 9, 14, 12}, {8, 3, 14, 18}};
constexpr CellRect kDigit5[] = {
    {2, 0, 13, 2}, {2, 0, 5, 9}, {2, 7, 13, 9}, {8, 7, 14, 18}, {1, 15, 14, 18}};
constexpr CellRect kDigit6[] = {
    {1, 0, 5, 18}, {1, 0, 11, 2}, {1, 7, 14, 9}, {9, 7, 14, 18}, {1, 15, 14, 18}};
constexpr CellRect kDigit7[] = {{1, 0, 14, 3}, {10, 0, 14, 10}, {7, 8, 12, 18}};
constexpr CellRect kDigit8[] = {{3, 0, 12, 2}, {3, 0, 6, 9},   {9, 0, 12, 9},  {1, 7, 14, 9},
                                {1, 7, 6, 18}, {9, 7, 14, 18}, {1, 15, 14, 18}};
constexpr CellRect kDigit9[] = {
    {1, 0, 12, 2}, {1, 0, 4, 10}, {1, 8, 14, 10}, {9, 0, 12, 10}, {8, 8, 14, 18}};
constexpr CellRect kTransit[] = {{1, 0, 4, 18}, {9, 1, 14, 6}, {9, 12, 14, 17}};
constexpr CellRect kAmount[] = {{0, 1, 5, 6}, {6, 0, 9, 18}, {10, 12, 14, 17}};
constexpr CellRect kOnUs[] = {{0, 0, 4, 12}, {5, 0, 9, 12}, {10, 13, 14, 18}};
constexpr CellRect kDash[] = {{1, 6, 4, 12}, {6, 6, 9, 12}, {11, 6, 14, 12}};

std::span<const CellRect> CellsOf(E13BSymbol symbol) {
  switch (symbol) {
    case E13BSymbol::kDigit0:
      return kDigit0;
    case E13BSymbol::kDigit1:
      return kDigit1;
    case E13BSymbol::kDigit2:
      return kDigit2;
    case E13BSymbol::kDigit3:
      return kDigit3;
    case E13BSymbol::kDigit4:
      return kDigit4;
    case E13BSymbol::kDigit5:
      return kDigit5;
    case E13BSymbol::kDigit6:
      return kDigit6;
    case E13BSymbol::kDigit7:
      return kDigit7;
    case E13BSymbol::kDigit8:
      return kDigit8;
    case E13BSymbol::kDigit9:
      return kDigit9;
    case E13BSymbol::kTransit:
      return kTransit;
    case E13BSymbol::kAmount:
      return kAmount;
    case E13BSymbol::kOnUs:
      return kOnUs;
    case E13BSymbol::kDash:
      return kDash;
    case E13BSymbol::kNone:
      break;
  }
  return {};
}

}  // namespace

E13BSymbol E13BSymbolFor(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return static_cast<E13BSymbol>(u - u'0');
  switch (u) {
    case u'A':
      return E13BSymbol::kTransit;
    case u'B':
      return E13BSymbol::kAmount;
    case u'C':
      return E13BSymbol::kOnUs;
    case u'D':
    case u'-':
      return E13BSymbol::kDash;
    default:
      return E13BSymbol::kNone;
  }
}

QPainterPath E13BOutline(E13BSymbol symbol, int dpiX, int dpiY) {
  const double cellX = kCellInches * dpiX;
  const double cellY = kCellInches * dpiY;
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);  // overlapping rectangles fill once
  for (const CellRect& r : CellsOf(symbol)) {
    path.addRect(
        QRectF(QPointF(r.left * cellX, r.top * cellY), QPointF(r.right * cellX, r.bottom * cellY)));
  }
  return path.simplified();  // one outline per connected part
}

void DrawE13BText(QPainter& canvas, QPointF topLeft, const QString& text, int dpiX, int dpiY) {
  const double pitch = kE13BPitchInches * dpiX;
  const QBrush brush = canvas.brush().style() == Qt::NoBrush ? QBrush(Qt::black) : canvas.brush();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const E13BSymbol symbol = E13BSymbolFor(text[i]);
    if (symbol == E13BSymbol::kNone) continue;
    QPainterPath outline = E13BOutline(symbol, dpiX, dpiY);
    outline.translate(topLeft.x() + i * pitch, topLeft.y());
    canvas.fillPath(outline, brush);
  }
}

}  // namespace payquill
