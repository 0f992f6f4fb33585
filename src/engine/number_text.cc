/*
 * Turns numbers into decimal text, then pads it on the left or replaces it with asterisks, so a
 * number too long for its field is not stored cut short.
 */
#include "engine/number_text.h"

#include <cmath>

#include "textutil/decimal_text.h"

namespace payquill {
namespace {

std::string FitField(std::string text, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) return std::string(w, '*');
  text.insert(0, w - text.size(), ' ');
  return text;
}

}  // namespace

std::string FormatNumberField(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value))
    return std::string(width > 0 ? static_cast<std::size_t>(width) : 0, '*');
  if (value == 0.0) value = 0.0;  // no "-0.00"
  std::string text = ExactFixedText(value, decimals);
  // A small negative such as -0.001 with 2 decimals leaves only zeros, and the sign is dropped.
  if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
  return FitField(std::move(text), width);
}

std::string FormatIntegerField(std::int64_t value, int width) {
  return FitField(std::to_string(value), width);
}

}  // namespace payquill
