// Calendar routines on date texts: validity, day of the week, day and month names, and
// the month, day and year parts.
//
// Every routine first brings its argument into month/day/year order with '/' as the
// separator (ToMdyDateText); positions in the comments below refer to that order:
// month in characters 1-2, day in 4-5, year from character 7 on. Two-digit years are
// placed in the century of the format's century base.
//
// Names are UTF-8 and padded with blanks to the width of their table (counted in
// characters, not bytes): English, Italian, French, German, Spanish or Russian by the
// date-format type. Each routine has a form with an explicit DateFormat and one that uses
// the engine's settings (DateType, CenturyOn, CenturyBase).
#pragma once

#include <string>
#include <string_view>

#include "engine/date_text.h"

namespace payquill {

// IsLeapYear(year) is declared in engine/date_text.h.

// Date text of `format` -> month/day/year order with '/'; the year part is kept as
// written. A text whose three parts are all blank becomes "  /  /  " (ten characters with
// CenturyOn). A text that does not split into three parts at the format's separator is
// returned unchanged.
std::string ToMdyDateText(std::string_view text, const DateFormat& format);
// Month/day/year text with '/' -> the order and separator of `format`; a text that does
// not split into three parts at '/' is returned unchanged.
std::string FromMdyDateText(std::string_view mdy, const DateFormat& format);

// True for a blank date and for a real calendar date of 8 or 10 characters. On success
// the text is replaced by its normalised form in the format (at most ten characters);
// otherwise it is left unchanged.
bool IsValidDateText(std::string& text, const DateFormat& format);
bool IsValidDateText(std::string& text);

// 1 = Sunday .. 7 = Saturday, by a congruence of Zeller's kind on whatever numbers the
// parts yield (the result for a text that is not a date is of no use).
int DayOfWeekOfText(std::string_view text, const DateFormat& format);
int DayOfWeekOfText(std::string_view text);

// The day name padded to its table's width; ten blanks for a blank date.
std::string DayName(std::string_view text, const DateFormat& format);
std::string DayName(std::string_view text);

// The month name padded to its table's width (at most ten characters); nine blanks for
// a blank date and for a month outside 1..12.
std::string MonthName(std::string_view text, const DateFormat& format);
std::string MonthName(std::string_view text);

// Month: the digits of characters 1-2 as far as they go. Day: characters 4-5, 0 unless
// both are digits. Year: characters 7 to the end as written (two or four digits), 0
// unless all are digits.
int MonthOfText(std::string_view text, const DateFormat& format);
int MonthOfText(std::string_view text);
int DayOfText(std::string_view text, const DateFormat& format);
int DayOfText(std::string_view text);
int YearOfText(std::string_view text, const DateFormat& format);
int YearOfText(std::string_view text);

}  // namespace payquill
