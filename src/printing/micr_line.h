// The MICR line of a telephone check: its text, where each character stands on the check,
// and the routing number's check digit.
//
// Positions follow the common check standard. They are counted from the check's right
// (leading) edge, each 1/8 in wide, position 1 beginning 5/16 in from that edge, 65 in all:
//
//   positions  field
//   1-12       amount (left blank: the bank of first deposit encodes it)
//   13         blank
//   14-32      On-Us: the account number with an On-Us symbol immediately to its right
//   33-43      routing (transit): Transit symbol, nine digits, Transit symbol
//   44         blank (external processing code)
//   45-65      auxiliary On-Us: the check number between On-Us symbols
//
// The characters' bottoms sit 3/16 in above the check's bottom edge; the bottom 5/8 in of the
// check is the clear band, where nothing but the MICR line may be printed.
#ifndef PAYQUILL_PRINTING_MICR_LINE_H_
#define PAYQUILL_PRINTING_MICR_LINE_H_

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace payquill {

struct TelephoneCheck;

// Check-on-top stock: the check is the top 3.5 in of the sheet and as wide as the sheet.
inline constexpr double kCheckHeightInches = 3.5;
inline constexpr double kClearBandInches = 5.0 / 8.0;           // bottom of the check
inline constexpr double kMicrBaselineInches = 3.0 / 16.0;       // above the check's bottom edge
inline constexpr double kMicrPositionInches = 1.0 / 8.0;        // width of one position
inline constexpr double kMicrFirstPositionInches = 5.0 / 16.0;  // position 1 from the right edge
inline constexpr int kMicrPositions = 65;

// The fields' positions (first = the highest position, the field's left end on the check).
inline constexpr int kOnUsFirst = 32;
inline constexpr int kOnUsLast = 14;
inline constexpr int kTransitFirst = 43;  // the opening Transit symbol
inline constexpr int kTransitLast = 33;   // the closing Transit symbol of nine digits
inline constexpr int kAuxiliaryFirst = 65;
inline constexpr int kAuxiliaryLast = 45;  // the closing On-Us symbol of the check number

// The text of the MICR line: two blanks, On-Us ("C"), check number, On-Us, blank,
// Transit ("A"), ABA number, Transit, blank, account number, On-Us. The three numbers are
// stripped of blanks at both ends: "  C1001C A123456789A 987654C". In a MICR font "C" prints
// the On-Us symbol and "A" the Transit symbol.
QString MicrLineText(const TelephoneCheck& check);

// One character of the MICR line in its position. |symbol| is a character of MicrLineText's
// alphabet: a digit, "-" (Dash), "A" (Transit) or "C" (On-Us).
struct MicrCharacter {
  int position = 0;  // 1 .. kMicrPositions, counted from the check's right edge
  QChar symbol;
};

// The MICR line laid out by field. The characters of MicrLineText keep their order; blanks
// are not listed. When a field does not fit its positions it is still laid out (running past
// its field) and |problems| says so, one sentence each; the caller asks before printing.
// Characters of the three numbers that are not digits, "-" or inner blanks print as blanks
// (a letter would read as a MICR symbol) and are reported too.
struct MicrLayout {
  std::vector<MicrCharacter> characters;
  QStringList problems;
};

// The auxiliary On-Us field (On-Us, check number, On-Us) ends at position 45; the routing
// field begins with its Transit symbol at position 43; the account number follows at
// position 31 after the blank at 32 (at 32 when it needs the whole On-Us field) with its
// On-Us symbol immediately to its right.
MicrLayout LayOutMicrLine(const TelephoneCheck& check);

// The distance from the check's left edge to the left edge of |position| on a check
// |checkWidthInches| wide.
double MicrPositionLeftInches(int position, double checkWidthInches);

// The routing number's state as typed (blanks at both ends ignored).
enum class RoutingNumberState {
  kEmpty,
  kNotNineDigits,  // other than exactly nine digits
  kBadCheckDigit,  // nine digits whose weighted sum (3, 7, 1, ...) is not a multiple of 10
  kValid,
};
RoutingNumberState CheckRoutingNumber(QStringView text);

// A sentence for the print question when |state| is not kValid ("The routing number
// 12345678 is not nine digits."); empty for kValid.
QString RoutingNumberProblem(const QString& text, RoutingNumberState state);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_MICR_LINE_H_
