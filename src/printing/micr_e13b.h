// E-13B MICR characters drawn from outlines of our own, for printers without a MICR font.
#ifndef PAYQUILL_PRINTING_MICR_E13B_H_
#define PAYQUILL_PRINTING_MICR_E13B_H_

#include <QPainterPath>
#include <QPointF>
#include <QString>

class QPainter;

namespace payquill {

// The fourteen characters of the E-13B set.
enum class E13BSymbol {
  kDigit0,
  kDigit1,
  kDigit2,
  kDigit3,
  kDigit4,
  kDigit5,
  kDigit6,
  kDigit7,
  kDigit8,
  kDigit9,
  kTransit,  // delimits the routing number
  kAmount,   // delimits the amount
  kOnUs,     // delimits the account and check numbers
  kDash,     // separates parts of a number
  kNone,     // no E-13B form: the position is left blank
};

// Nominal E-13B dimensions, in inches.
inline constexpr double kE13BGridInches = 0.013;    // every edge of an outline lies on it
inline constexpr double kE13BPitchInches = 0.125;   // from one character to the next
inline constexpr double kE13BHeightInches = 0.117;  // of every digit: 9 grid units
inline constexpr double kE13BWidthInches = 0.091;   // of the widest character: 7 grid units

// The width of |symbol|'s outline in grid units (0 for kNone); the table in micr_e13b.cc.
int E13BWidthUnits(E13BSymbol symbol);

// The E-13B character that |c| stands for, as MICR fonts map them: the digits, "A" Transit,
// "B" Amount, "C" On-Us, "D" and "-" Dash. Anything else, the blank included, is kNone.
E13BSymbol E13BSymbolFor(QChar c);

// The outline of |symbol| in printer pixels for a device of |dpiX| by |dpiY| pixels per inch,
// in a character box kE13BWidthInches wide and kE13BHeightInches tall whose top-left corner
// is the origin. Narrower characters stand at the right of the box. Empty for kNone.
QPainterPath E13BOutline(E13BSymbol symbol, int dpiX, int dpiY);

// Fills |symbol|'s outline in the current brush colour (black when none is set), its box's
// top-left corner at |boxTopLeft|.
void DrawE13BCharacter(QPainter& canvas, QPointF boxTopLeft, E13BSymbol symbol, int dpiX, int dpiY);

// Draws |text| as E-13B characters, one character position every kE13BPitchInches, the first
// character box's top-left corner at |topLeft|. Characters without an E-13B form, the blank
// among them, leave their position empty.
void DrawE13BText(QPainter& canvas, QPointF topLeft, const QString& text, int dpiX, int dpiY);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_MICR_E13B_H_
