#include "expr/text_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "textutil/ascii.h"
#include "textutil/decimal_text.h"

namespace payquill::expr {
namespace {

constexpr int kMaxCutDecimals = 30;  // beyond this the cut cannot change a double

int SoundexDigit(unsigned char c) {
  //                       ABCDEFGHIJKLMNOPQRSTUVWXYZ
  static constexpr char kDigits[] = "01230120022455012623010202";
  return (c >= 'A' && c <= 'Z') ? kDigits[c - 'A'] - '0' : -1;
}

}  // namespace

std::int32_t TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

double ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Only digits or a decimal point may start the number (no "inf", "nan" or hex forms).
  if (i >= text.size()) return 0;
  const char first = text[i];
  const bool digitNext = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
  if (!((first >= '0' && first <= '9') || (first == '.' && digitNext))) return 0;
  double value = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), value);
  return negative ? -value : value;
}

double CutToDecimals(double value, double decimals) {
  // On the value's shortest decimal form: 1234.56 has two decimals and stays as it is,
  // where cutting its binary value (1234.55999...) would lose a cent.
  return CutDecimals(value, std::min(TruncToInt(decimals), kMaxCutDecimals));
}

double TruncatedMod(double a, double b) {
  const double ta = std::trunc(a);
  const double tb = std::trunc(b);
  if (tb == 0 || std::isnan(tb)) return ta;
  return std::fmod(ta, tb);
}

int FormatStr(double value, double width, double decimals, char* out) {
  const int w = std::clamp(TruncToInt(width), 0, kMaxTextValue);
  const int d = std::clamp(TruncToInt(decimals), 0, kMaxTextValue);
  std::string text;
  if (std::isfinite(value) && std::fabs(value) < 1e300) {
    // Halves round away from zero (2.5 shows as 3) on the value's shortest decimal form,
    // so 1.005 shows as 1.01; a value that rounds to zero shows without a minus sign.
    text = RoundedDecimalText(value, d);
  }
  const int n = text.empty() ? w + 1 : static_cast<int>(text.size());  // empty: asterisks
  if (n > w) {
    std::memset(out, '*', w);
    return w;
  }
  std::memset(out, ' ', w - n);
  std::memcpy(out + (w - n), text.data(), n);
  return w;
}

void Soundex(std::string_view text, char out[kSoundexLength]) {
  std::memset(out, '0', kSoundexLength);
  text = text.substr(0, 100);
  if (text.empty()) return;
  auto upper = [](char c) { return static_cast<unsigned char>(AsciiUpper(c)); };
  const unsigned char first = upper(text[0]);
  out[0] = static_cast<char>(first);
  int previous = std::max(SoundexDigit(first), 0);
  int filled = 1;
  for (std::size_t i = 1; i < text.size() && filled < kSoundexLength; ++i) {
    const int digit = SoundexDigit(upper(text[i]));
    if (digit < 0) continue;  // not a letter
    if (digit != previous && digit != 0) out[filled++] = static_cast<char>('0' + digit);
    previous = digit;
  }
}

}  // namespace payquill::expr
