/*
 * Reduces loosely typed numbers and command texts by successive edits on a string, then converts
 * what is left. The real and 32-bit conversions both start with CleanNumberText, while the 16-bit
 * one does its own, slightly different clean-up. Both integer paths end in LeadingInteger, which
 * clamps, and the real path ends in ThroughReal48, which narrows range and precision. The order of
 * the edits matters, because later steps rely on what earlier ones removed. Unusable input gives 0
 * instead of an error.
 */
#include "textutil/text_helpers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "textutil/ascii.h"

namespace payquill {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Compared as unsigned because a signed char would make bytes above 127 negative, and they would
// then pass for control characters.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
char ThousandsSeparator(char decimalSeparator) { return decimalSeparator == '.' ? ',' : '.'; }

void EraseLeading(std::string& text, std::string_view bytes) {
  // When the text holds nothing but `bytes`, the search gives npos and the minimum turns that into
  // the full length, so the text becomes empty.
  text.erase(0, std::min(text.find_first_not_of(bytes), text.size()));
}

void CutAtFirstBlank(std::string& text) {
  if (const std::size_t pos = text.find(' '); pos != std::string::npos) text.resize(pos);
}

// Decimal value of an optional "-" followed by digits at the start of `text`, clamped to
// [lo, hi]; 0 when no digit follows.
std::int64_t LeadingInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
  const bool negative = !text.empty() && text[0] == '-';
  std::size_t i = negative ? 1 : 0;
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Cannot overflow: value is at most hi - lo here, so even for the 32-bit range the result
    // stays below 4.3e10.
    value = value * 10 + (text[i] - '0');
    if (value > hi - lo) break;  // already outside the range whatever follows
  }
  value = negative ? -value : value;
  return value < lo ? lo : value > hi ? hi : value;
}

// `value` rounded to the nearest number the engine's 6-byte real can hold (39-bit fraction,
// exponents 2^-128..2^126), halves to even; smaller magnitudes give 0, larger ones the largest
// such value.
double ThroughReal48(double value) {
  // NaN and negative zero both come out as plain 0.
  if (value == 0 || std::isnan(value)) return 0;
  constexpr int kFractionBits = 39;
  constexpr int kMinExponent = -128;  // value = 1.f * 2^e, e in [kMinExponent, kMaxExponent]
  constexpr int kMaxExponent = 126;
  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -kFractionBits), kMaxExponent);
  if (std::isinf(value)) return std::copysign(largest, value);
  int exp2 = 0;
  const double m = std::frexp(std::fabs(value), &exp2);  // |value| = m * 2^exp2, m in [0.5, 1)
  int e = exp2 - 1;
  double mantissa = std::nearbyint(std::ldexp(m * 2.0, kFractionBits));  // 1.f scaled by 2^39
  // Rounding can carry 1.11...1 up to 2.0, which needs 41 bits; halving it and raising the
  // exponent restores the 1.f form.
  if (mantissa >= std::ldexp(1.0, kFractionBits + 1)) {
    mantissa /= 2;
    ++e;
  }
  // Checked after rounding, so a value just below 2^-128 that rounds up to it is kept instead of
  // becoming 0.
  if (e < kMinExponent) return 0;
  if (e > kMaxExponent) return std::copysign(largest, value);
  return std::copysign(std::ldexp(mantissa, e - kFractionBits), value);
}

}  // namespace

std::string TrimRightText(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsControlOrBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string TrimLeftText(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsControlOrBlank(text[begin])) ++begin;
  return std::string(text.substr(begin));
}

int CountOccurrences(std::string_view sub, std::string_view text) {
  // An empty `sub` would match at every position without moving `pos` forward, and the loop would
  // not end.
  if (sub.empty() || text.empty()) return 0;
  int count = 0;
  for (std::size_t pos = text.find(sub); pos != std::string_view::npos;
       pos = text.find(sub, pos + sub.size())) {
    ++count;
  }
  return count;
}

std::int16_t TextToSmallInt(std::string_view input, char decimalSeparator) {
  std::string text(input);
  EraseLeading(text, " ");
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  EraseLeading(text, " ");
  std::erase(text, ThousandsSeparator(decimalSeparator));
  if (const std::size_t dollar = text.find('$'); dollar != std::string::npos) text.erase(dollar, 1);
  CutAtFirstBlank(text);
  std::size_t end = 0;
  while (end < text.size() && (IsDigit(text[end]) || text[end] == '-')) ++end;
  text.resize(end);
  // A "-" inside the digits survives the cut above but ends the number here: "12-3" gives 12.
  return static_cast<std::int16_t>(LeadingInteger(text, -32768, 32767));
}

std::string IntToText(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  // The sign test comes first because a negative width cast to size_t would become a huge padding
  // length.
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

void CleanNumberText(std::string& text, char decimalSeparator) {
  std::erase(text, '$');
  EraseLeading(text, " +");
  if (!text.empty() && text[0] == '-') {
    // Drops the whole run of signs and blanks, so "- 5" and "--5" both become "-5"; the single
    // sign is put back last, after the "0" for "-.5".
    EraseLeading(text, " +-");
    if (!text.empty() && text[0] == decimalSeparator) text.insert(0, 1, '0');
    text.insert(0, 1, '-');
  }
  // Must precede the change of decimal separator: with ',' as separator "1.234,5" becomes "1234,5"
  // and then "1234.5", whereas the other order would delete the new point too.
  std::erase(text, ThousandsSeparator(decimalSeparator));
  if (decimalSeparator != '.') {
    if (const std::size_t pos = text.find(decimalSeparator); pos != std::string::npos) {
      text[pos] = '.';
    }
  }
  if (!text.empty() && text[0] == '.') text.insert(0, 1, '0');
  CutAtFirstBlank(text);
  std::size_t end = 0;
  while (end < text.size() &&
         (IsDigit(text[end]) || text[end] == '.' || (end == 0 && text[end] == '-'))) {
    ++end;
  }
  text.resize(end);
  if (!text.empty() && text.back() == '.') text.pop_back();
}

double TextToReal(std::string_view input, char decimalSeparator) {
  std::string text(input);
  CleanNumberText(text, decimalSeparator);
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars leaves `value` untouched on a range error, so the text decides: a first nonzero
  // digit behind the point means too small, otherwise too large, and ThroughReal48 then saturates
  // it.
  if (ec == std::errc::result_out_of_range) {
    // Only absurdly long digit strings get here; their magnitude is beyond any real.
    const bool tiny = text.find_first_of("123456789") > text.find('.');
    value = tiny ? 0.0 : (text[0] == '-' ? -1.0 : 1.0) * std::numeric_limits<double>::max();
  } else if (ec != std::errc()) {
    value = 0;
  }
  return ThroughReal48(value);
}

std::int32_t TextToInteger(std::string_view input, char decimalSeparator) {
  std::string text(input);
  CleanNumberText(text, decimalSeparator);
  // Cuts toward zero without rounding: "12.9" gives 12 and "-0.5" gives 0.
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) text.resize(dot);
  return static_cast<std::int32_t>(LeadingInteger(text, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

bool StripKeyword(std::string_view keywordIn, std::string& text) {
  const std::string keyword = AsciiUpper(keywordIn);
  text = AsciiUpper(text);
  bool stripped = false;
  if (!keyword.empty()) {
    std::size_t pos = text.find(keyword);
    while (pos != std::string::npos) {
      const std::size_t after = pos + keyword.size();
      const char next = after < text.size() ? text[after] : '\0';
      // Only the byte after the hit is tested, not the one before. For " UNIQUE", the text "CREATE
      // UNIQUE INDEX" becomes "CREATE INDEX", while " UNIQUELY" stays.
      const bool longerWord = IsDigit(next) || (next >= 'A' && next <= 'Z') || next == '_' ||
                              next == '\\' || static_cast<unsigned char>(next) == 0xA5;
      if (longerWord) {
        pos = text.find(keyword, pos + 1);
      } else {
        text.erase(pos, keyword.size());
        stripped = true;
        // Resumes at the same position because the rest of the text has moved up to it.
        pos = text.find(keyword, pos);
      }
    }
  }
  text = TrimLeftText(TrimRightText(text));
  return stripped;
}

}  // namespace payquill
