// Small routines on text values shared by the print run, the table engine and the component
// layer. None keeps state or raises errors. Texts are byte strings; "blank" means the byte 32.
//
// `decimalSeparator` is the separator in use for numbers (the system's, fixed at start-up);
// where it is "." the thousands separator is ",", otherwise ".".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace payquill {

// Removes every trailing byte whose code is 32 or less.
std::string TrimRightText(std::string_view text);

// Removes every leading byte whose code is 32 or less.
std::string TrimLeftText(std::string_view text);

// Number of non-overlapping occurrences of `sub` in `text`, counted left to right (the search
// goes on behind each hit); 0 when either is empty.
int CountOccurrences(std::string_view sub, std::string_view text);

// The leading integer of a loosely typed number such as " +1,234 kg" (1234): blanks, one "+",
// thousands separators and the first "$" are dropped, the text is cut at its first blank and at
// the first byte that is neither a digit nor "-". 0 for empty or digit-less text; the value is
// clamped to -32768..32767.
std::int16_t TextToSmallInt(std::string_view text, char decimalSeparator = '.');

// Decimal text of `value`, padded on the left with blanks to `width`; never cut.
std::string IntToText(std::int64_t value, int width);

// Makes a typed number convertible, in place: "$" and thousands separators dropped, leading
// blanks and "+" dropped, a negative sign normalised to one leading "-", the decimal separator
// turned into ".", a "0" put before a leading "."; the text is cut at its first blank and at
// the first byte that is not a digit, "." or a leading "-"; a trailing "." is dropped.
//   " $ -1,234.50 USD" -> "-1234.50"      ".5" -> "0.5"      "12." -> "12"
void CleanNumberText(std::string& text, char decimalSeparator = '.');

// CleanNumberText, then the decimal value of the result (its longest leading number; 0 when
// there is none). The value passes through the engine's 6-byte real, so it keeps about 11
// significant digits; magnitudes beyond that format's range saturate at its largest value.
double TextToReal(std::string_view text, char decimalSeparator = '.');

// CleanNumberText, then the part before the first "." as a decimal integer; 0 when there is
// none; clamped to the 32-bit range.
std::int32_t TextToInteger(std::string_view text, char decimalSeparator = '.');

// Removes an option word such as " UNIQUE" from a command text. Upper-cases `text` (it stays
// upper-cased for the caller) and the keyword, deletes every occurrence of the keyword that is
// not the start of a longer word (followed by a digit, an upper-case letter, "_", "\" or the
// byte 0xA5), then trims bytes of code 32 or less from both ends. True when at least one
// occurrence was deleted. Upper-casing touches ASCII letters only.
bool StripKeyword(std::string_view keyword, std::string& text);

}  // namespace payquill
