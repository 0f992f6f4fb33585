// Numeric and text helpers of the expression functions. All are pure; texts are bytes and
// results are written to caller buffers of the stated size.
#pragma once

#include <cstdint>
#include <string_view>

namespace payquill::expr {

inline constexpr int kMaxTextValue = 255;  // characters of a C value
inline constexpr int kSoundexLength = 4;   // the engine's Soundex length setting

// `value` truncated toward zero as an integer; NaN gives 0, out-of-range values clamp.
std::int32_t TruncToInt(double value);

// The decimal number at the start of `text`: leading blanks skipped, optional sign, digits,
// optional fraction, optional exponent (E or e). Text that does not start with a number is 0;
// trailing characters after the number are ignored.
double ParseDecimal(std::string_view text);

// ROUND: `value` cut (not rounded) to `decimals` decimals of its shortest decimal form, so
// a value with no more decimals than that is unchanged; decimals of 0 or less give
// trunc(value).
double CutToDecimals(double value, double decimals);

// MOD: remainder of trunc(a) / trunc(b) with the sign of trunc(a); a zero divisor gives
// trunc(a).
double TruncatedMod(double a, double b);

// STR: `value` right-aligned in `width` characters with `decimals` decimals (rounded half
// away from zero on its shortest decimal form); a text
// longer than the width becomes `width` asterisks. Widths are cut to 255, negative decimals
// count as 0. Writes to `out` (256 bytes) and returns the length.
int FormatStr(double value, double width, double decimals, char* out);

// SOUNDEX of `text` (its first 100 characters); writes kSoundexLength characters.
void Soundex(std::string_view text, char out[kSoundexLength]);

}  // namespace payquill::expr
