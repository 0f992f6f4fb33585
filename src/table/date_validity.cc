/*
 * Checks a date text in the engine's current format and writes it back normalised. The text is
 * trimmed, split at the separator, sorted into month, day and year and checked against the
 * calendar; it is reassembled only after that, so a failing check leaves the caller's string
 * untouched.
 */
#include "table/date_validity.h"

#include <array>
#include <string_view>

#include "engine/date_text.h"

namespace payquill {
namespace {

// Value of a part that converts as a whole: leading blanks, then digits only.
bool WholeNumber(std::string_view part, int& value) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  // At most four digits keep the value within 9999, so the int cannot overflow. A part of blanks
  // only is empty by now and fails.
  if (part.empty() || part.size() > 4) return false;
  value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool AllBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

bool IsValidFieldDateText(std::string& text) {
  std::string_view t = text;
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  t = t.substr(0, 10);

  // Split at the format's separator into its three parts, then order them month, day, year.
  const int type = DateType();
  const char sep = DateSeparatorOf(type);
  const std::size_t s1 = t.find(sep);
  const std::size_t s2 = s1 == std::string_view::npos ? s1 : t.find(sep, s1 + 1);
  if (s2 == std::string_view::npos || t.find(sep, s2 + 1) != std::string_view::npos) return false;
  const std::array<std::string_view, 3> parts = {t.substr(0, s1), t.substr(s1 + 1, s2 - s1 - 1),
                                                 t.substr(s2 + 1)};
  std::string_view m, d, y;
  if (type == 0) {
    m = parts[0], d = parts[1], y = parts[2];
  } else if (type == 1) {
    y = parts[0], m = parts[1], d = parts[2];
  } else {
    d = parts[0], m = parts[1], y = parts[2];
  }

  // Empty parts count as blank because the trim removes outer blanks: with a slash as separator, "
  // /  /  " arrives as "/  /", whose parts have 0, 2 and 0 characters.
  if (AllBlank(m) && AllBlank(d) && AllBlank(y)) {
    text = BlankDatePicture();
    return true;
  }
  // MM/DD/YY or MM/DD/YYYY.
  if (m.size() != 2 || d.size() != 2 || (y.size() != 2 && y.size() != 4)) return false;
  int month = 0, day = 0, year = 0;
  if (!WholeNumber(m, month) || !WholeNumber(d, day) || !WholeNumber(y, year)) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (month == 2 && day > 29) return false;
  if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30) return false;
  // Only the leap year test needs the century: with a base of 1900, 23 becomes 1923 and February
  // 29 fails, while 24 becomes 1924 and passes.
  if (y.size() == 2) year += CenturyBase();
  if (month == 2 && day > 28 && !IsLeapYear(year)) return false;

  // Back into the format in use (the parts keep their digits).
  const std::string s(1, sep);
  // m, d and y point into text, so the new string must be complete before the assignment replaces
  // it.
  if (type == 0) {
    text = std::string(m) + s + std::string(d) + s + std::string(y);
  } else if (type == 1) {
    text = std::string(y) + s + std::string(m) + s + std::string(d);
  } else {
    text = std::string(d) + s + std::string(m) + s + std::string(y);
  }
  return true;
}

}  // namespace payquill
