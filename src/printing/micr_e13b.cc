#include "printing/micr_e13b.h"

#include <QPainter>
#include <array>
#include <string_view>

namespace payquill {
namespace {

// The outlines. E-13B characters are designed on a square grid of 0.013 in, and so are
// these: every character is drawn in a box of 7 by 9 grid units (0.091 by 0.117 in), one
// '#' per inked unit, row 0 at the top. Narrower characters stand at the right of the box,
// so that the right edges of all characters lie exactly one pitch (0.125 in) apart and the
// gap between two characters is never less than 0.034 in.
//
// The digits follow the E-13B style: thin strokes above, heavy blocks below (a reader-sorter
// tells the characters apart by how the ink is spread along each vertical slice). Their
// dimensions, in grid units of 0.013 in (all digits are 9 units, 0.117 in, tall):
//
//   char     width  thin strokes (1 unit, 0.013 in)   heavy strokes
//   0        6      top and bottom bars                 sides 2 units (0.026 in)
//   1        4      -                                   stem 2, foot 4 wide by 4 tall
//   2        5      top bar, upper right stroke         middle and bottom bars full width,
//                                                       lower left block 3 wide
//   3        7      top bar, upper right stroke         middle bar 1, lower right block 3,
//                                                       bottom bar 1, foot 2 wide
//   4        7      upper left stroke                   cross bar 1, lower right block 3
//   5        7      upper left stroke, top bar          middle bar 1, lower right block 3
//   6        7      upper left stroke, top bar          lower sides 2 and 3, bottom bar 1
//   7        7      upper right stroke 2                top bar 1, lower block 3
//   8        7      upper loop                          lower sides 3, bottom bar 1
//   9        7      upper left stroke                   top and middle bars 1, lower block 3
//
// The four symbols, made of bars and squares:
//   Transit  7 wide, 9 tall: a bar 2 units wide over the full height and two squares of 3 by
//            2 units at its right, top and bottom ("|:")
//   Amount   7 wide, 9 tall: a bar 2 wide over the full height between a 2 by 2 square at the
//            top left and one at the bottom right
//   On-Us    7 wide, 9 tall: two bars 2 wide over the upper 6 rows and a 2 by 2 square at the
//            bottom right
//   Dash     7 wide, 5 tall (rows 2 to 6): three bars 2, 1 and 2 units wide
using Bitmap = std::array<std::string_view, 9>;

constexpr Bitmap kBitmaps[] = {
    // 0
    {".######", ".##..##", ".##..##", ".##..##", ".##..##", ".##..##", ".##..##", ".##..##",
     ".######"},
    // 1
    {".....##", ".....##", ".....##", ".....##", ".....##", "...####", "...####", "...####",
     "...####"},
    // 2
    {"..#####", "......#", "......#", "......#", "..#####", "..###..", "..###..", "..###..",
     "..#####"},
    // 3
    {".#####.", ".....#.", ".....#.", "..####.", "....###", "....###", "....###", "##..###",
     "#######"},
    // 4
    {"#......", "#......", "#......", "#...##.", "#######", "....###", "....###", "....###",
     "....###"},
    // 5
    {".######", ".#.....", ".#.....", ".######", ".....##", "....###", "....###", "....###",
     "#######"},
    // 6
    {"######.", "#......", "#......", "#######", "##...##", "##..###", "##..###", "##..###",
     "#######"},
    // 7
    {"#######", ".....##", ".....##", "....##.", "....##.", "...###.", "...###.", "...###.",
     "...###."},
    // 8
    {".#####.", ".#...#.", ".#...#.", ".#####.", "###.###", "###.###", "###.###", "###.###",
     "#######"},
    // 9
    {"#######", "#....##", "#....##", "#######", "....###", "....###", "....###", "....###",
     "....###"},
    // Transit
    {"##..###", "##..###", "##.....", "##.....", "##.....", "##.....", "##.....", "##..###",
     "##..###"},
    // Amount
    {"##.##..", "##.##..", "...##..", "...##..", "...##..", "...##..", "...##..", "...####",
     "...####"},
    // On-Us
    {"##.##..", "##.##..", "##.##..", "##.##..", "##.##..", "##.##..", ".......", ".....##",
     ".....##"},
    // Dash
    {".......", ".......", "##.#.##", "##.#.##", "##.#.##", "##.#.##", "##.#.##", ".......",
     "......."},
};

// The documented widths of the table above, in grid units.
constexpr int kWidthUnits[] = {6, 4, 5, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

constexpr int kBoxUnits = 7;

}  // namespace

int E13BWidthUnits(E13BSymbol symbol) {
  if (symbol == E13BSymbol::kNone) return 0;
  return kWidthUnits[static_cast<int>(symbol)];
}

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
  QPainterPath path;
  if (symbol == E13BSymbol::kNone) return path;
  const double unitX = kE13BGridInches * dpiX;
  const double unitY = kE13BGridInches * dpiY;
  path.setFillRule(Qt::WindingFill);  // touching squares fill once
  const Bitmap& bitmap = kBitmaps[static_cast<int>(symbol)];
  for (int row = 0; row < 9; ++row) {
    // One rectangle per run of inked units in the row.
    for (int column = 0; column < kBoxUnits;) {
      if (bitmap[row][column] != '#') {
        ++column;
        continue;
      }
      int end = column;
      while (end < kBoxUnits && bitmap[row][end] == '#') ++end;
      path.addRect(
          QRectF(QPointF(column * unitX, row * unitY), QPointF(end * unitX, (row + 1) * unitY)));
      column = end;
    }
  }
  return path.simplified();  // one outline per connected part
}

void DrawE13BCharacter(QPainter& canvas, QPointF boxTopLeft, E13BSymbol symbol, int dpiX,
                       int dpiY) {
  if (symbol == E13BSymbol::kNone) return;
  const QBrush brush = canvas.brush().style() == Qt::NoBrush ? QBrush(Qt::black) : canvas.brush();
  QPainterPath outline = E13BOutline(symbol, dpiX, dpiY);
  outline.translate(boxTopLeft);
  canvas.fillPath(outline, brush);
}

void DrawE13BText(QPainter& canvas, QPointF topLeft, const QString& text, int dpiX, int dpiY) {
  const double pitch = kE13BPitchInches * dpiX;
  for (qsizetype i = 0; i < text.size(); ++i) {
    DrawE13BCharacter(canvas, topLeft + QPointF(i * pitch, 0), E13BSymbolFor(text[i]), dpiX, dpiY);
  }
}

}  // namespace payquill
