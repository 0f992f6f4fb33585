/*
 * Turns date texts into day counts and prepares typed texts for checking and storing.
 * DateTextToValue settles the blank picture and two-digit years by the engine's settings, then
 * hands the text to SystemTextToDate. That function moves one position through the text with the
 * scan helpers and assigns the numbers to year, month and day by the order OrderOf finds.
 */
#include "table/field_date_text.h"

#include <algorithm>
#include <chrono>

#include "engine/calendar.h"
#include "engine/date_text.h"
#include "textutil/ascii.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

constexpr std::size_t kDateTextLength = 10;
constexpr std::int32_t kDayNumberOf18991230 = 2415019;  // date value 0

int CurrentYear() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

enum class Order { kMdy, kDmy, kYmd };

// The first d, m or y in the format decides: "dd.MM.yyyy" gives kDmy. A format with none of them
// counts as month first.
Order OrderOf(std::string_view format) {
  for (char c : format) {
    switch (AsciiLower(c)) {
      case 'd':
        return Order::kDmy;
      case 'y':
        return Order::kYmd;
      case 'm':
        return Order::kMdy;
      default:
        break;
    }
  }
  return Order::kMdy;
}

void SkipBlanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// A number after optional blanks; `digits` receives how many digits it had.
bool ScanNumber(std::string_view s, std::size_t& pos, int& value, int& digits) {
  SkipBlanks(s, pos);
  value = 0;
  digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // A fifth digit fails the scan, which also keeps the value at 9999 or below.
    if (digits == 4) return false;
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

bool ScanChar(std::string_view s, std::size_t& pos, char c) {
  SkipBlanks(s, pos);
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::string NormalizeDateText(std::string_view text) {
  std::string t(text.substr(0, kDateTextLength));
  // The blank picture "  /  /    " trims to "/  /", exactly 4 characters, and so keeps its spaces.
  if (TrimLeftText(TrimRightText(t)).size() > 4) std::replace(t.begin(), t.end(), ' ', '0');
  return t;
}

std::string BlankDateText(std::string_view text) {
  std::string t(text.substr(0, kDateTextLength));
  if (std::none_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::replace(t.begin(), t.end(), ' ', '1');
  }
  return t;
}

std::optional<std::int32_t> SystemTextToDate(std::string_view text,
                                             const TKsSystemFormats& formats) {
  std::array<int, 3> n{};
  std::array<int, 3> digits{};
  std::size_t pos = 0;
  int count = 0;
  if (!ScanNumber(text, pos, n[0], digits[0])) return std::nullopt;
  count = 1;
  if (!ScanChar(text, pos, formats.dateSeparator) || !ScanNumber(text, pos, n[1], digits[1])) {
    return std::nullopt;
  }
  count = 2;
  // The third number is optional, but a second separator demands one: "3/5" passes and "3/5/"
  // fails.
  if (ScanChar(text, pos, formats.dateSeparator)) {
    if (!ScanNumber(text, pos, n[2], digits[2])) return std::nullopt;
    count = 3;
  }
  SkipBlanks(text, pos);
  if (pos != text.size()) return std::nullopt;

  int year = 0, month = 0, day = 0, yearDigits = 4;
  const Order order = OrderOf(formats.shortDateFormat);
  if (count == 2) {
    year = CurrentYear();
    if (order == Order::kDmy) {
      day = n[0], month = n[1];
    } else {
      month = n[0], day = n[1];
    }
  } else {
    switch (order) {
      case Order::kMdy:
        month = n[0], day = n[1], year = n[2], yearDigits = digits[2];
        break;
      case Order::kDmy:
        day = n[0], month = n[1], year = n[2], yearDigits = digits[2];
        break;
      case Order::kYmd:
        year = n[0], month = n[1], day = n[2], yearDigits = digits[0];
        break;
    }
    // The digits typed count, not the value: in 2024 "99" becomes 2099, while "0099" stays year
    // 99.
    if (yearDigits <= 2) year += CurrentYear() / 100 * 100;
  }
  if (year < 1 || year > 9999 || !IsValidDate(year, month, day)) return std::nullopt;
  return DayNumberFromDate(year, month, day) - kDayNumberOf18991230;
}

std::optional<std::int32_t> DateTextToValue(std::string_view text) {
  std::string t = TrimLeftText(text).substr(0, kDateTextLength);
  if (IsValidDateText(t)) {
    if (t == BlankDatePicture()) return 0;
    // Up to 8 characters means a two-digit year. With century "19", date type 1 turns "99/03/05"
    // into "1999/03/05"; other types turn "03/05/99" into "03/05/1999". The year then has four
    // digits, so SystemTextToDate adds no century of its own.
    if (t.size() <= 8) {
      const std::string century = std::to_string(CenturyBase()).substr(0, 2);
      if (DateType() == 1) {
        t.insert(0, century);
      } else {
        t.insert(t.size() >= 2 ? t.size() - 2 : 0, century);
      }
      t.resize(std::min(t.size(), kDateTextLength));
    }
    return SystemTextToDate(t, SystemFormats());
  }
  return SystemTextToDate(text, SystemFormats());
}

}  // namespace payquill
