#include "textutil/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace payquill {
namespace {

// Fixed notation of any finite double: 309 integer digits at most, and the shortest form of
// the smallest subnormal has 324 decimals; 400 decimals asked for exactly fit as well.
constexpr std::size_t kFixedChars = 760;

// Adds one unit in the last place to a string of decimal digits; true when it carried out of
// the first digit ("99" became "00").
bool IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

}  // namespace

std::string ShortestDecimalText(double value) {
  std::array<char, kFixedChars> buf;
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

std::string ExactFixedText(double value, int decimals) {
  std::array<char, kFixedChars> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                               std::clamp(decimals, 0, 400));
  return std::string(buf.data(), r.ptr);
}

std::string RoundedDecimalText(double value, int decimals) {
  const bool negative = std::signbit(value);
  const std::string shortest = ShortestDecimalText(std::fabs(value));
  const std::size_t point = shortest.find('.');
  std::string whole = shortest.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : shortest.substr(point + 1);
  const auto d = static_cast<std::size_t>(decimals);
  if (fraction.size() > d) {
    const bool up = fraction[d] >= '5';
    fraction.resize(d);
    if (up) {
      std::string digits = whole + fraction;
      if (IncrementDigits(digits)) digits.insert(0, 1, '1');
      whole = digits.substr(0, digits.size() - d);
      fraction = digits.substr(digits.size() - d);
    }
  } else {
    fraction.append(d - fraction.size(), '0');
  }
  std::string out;
  const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  if (negative && !zero) out += '-';
  out += whole;
  if (d > 0) {
    out += '.';
    out += fraction;
  }
  return out;
}

double CutDecimals(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  if (decimals <= 0) return std::trunc(value);
  std::string text = ShortestDecimalText(value);
  const std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point - 1 <= static_cast<std::size_t>(decimals)) {
    return value;
  }
  text.resize(point + 1 + static_cast<std::size_t>(decimals));
  double cut = 0;
  std::from_chars(text.data(), text.data() + text.size(), cut);
  // Keep the sign of a negative value cut to zero (-0.004 to two decimals), as trunc does.
  return std::copysign(cut, value);
}

}  // namespace payquill
