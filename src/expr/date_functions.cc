/*
 * Turns D values into day numbers, date texts, date parts and names. The double passes through
 * DayNumberOf before anything else; parts and names are then read from the text WriteDtoc makes,
 * while WriteDtos works from the calendar date directly. Texts go to the caller's buffer without a
 * terminating zero.
 */
#include "expr/date_functions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/calendar.h"
#include "platform/cp437.h"

namespace payquill::expr {
namespace {

void TwoDigits(int v, char* out) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

std::string DtocText(double value, const DateFormat& format) {
  char buffer[10];
  return std::string(buffer, WriteDtoc(value, format, buffer));
}

bool IsBlank(double value) { return DayNumberOf(value) < kFirstDayNumber; }

// The calendar's names are UTF-8; values of expressions are table texts (code page 437).
int CopyName(const std::string& utf8, char out[14]) {
  // Converted before the cut, so that 14 counts table characters and no UTF-8 sequence is split:
  // März is 5 bytes before and 4 after.
  const std::string oem = platform::Utf8ToCp437(utf8);
  const int n = static_cast<int>(std::min<std::size_t>(oem.size(), 14));
  std::memcpy(out, oem.data(), n);
  return n;
}

}  // namespace

std::int32_t DayNumberOf(double value) {
  // NaN is the one value unequal to itself. It and the bounds are handled first because casting
  // NaN or an out-of-range double to int32 is undefined.
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void WriteDtos(double value, char out[8]) {
  // Only the upper end is clamped; a day number that is too low gives no date and so the blanks.
  const auto date = DateFromDayNumber(std::min(DayNumberOf(value), kLastDayNumber));
  if (!date) {
    std::memset(out, ' ', 8);
    return;
  }
  TwoDigits(date->year / 100, out);
  TwoDigits(date->year % 100, out + 2);
  TwoDigits(date->month, out + 4);
  TwoDigits(date->day, out + 6);
}

int WriteDtoc(double value, const DateFormat& format, char out[10]) {
  const std::string text = DayNumberToDateText(DayNumberOf(value), format);
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 10));
  std::memcpy(out, text.data(), n);
  return n;
}

int DatePartOf(double value, DatePart part, const DateFormat& format) {
  if (IsBlank(value)) return 0;
  const std::string text = DtocText(value, format);
  switch (part) {
    case DatePart::kDay:
      return DayOfText(text, format);
    case DatePart::kMonth:
      return MonthOfText(text, format);
    case DatePart::kYear:
      return YearOfText(text, format);
    case DatePart::kDayOfWeek:
      return DayOfWeekOfText(text, format);
  }
  return 0;
}

int WriteDayName(double value, const DateFormat& format, char out[14]) {
  return CopyName(DayName(DtocText(value, format), format), out);
}

int WriteMonthName(double value, const DateFormat& format, char out[14]) {
  return CopyName(MonthName(DtocText(value, format), format), out);
}

}  // namespace payquill::expr
