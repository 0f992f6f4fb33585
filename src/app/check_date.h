// The check date between the entry window's date values and the checks table's date texts.
#pragma once

#include <QDate>
#include <optional>
#include <string>
#include <string_view>

namespace payquill {

// The date value `value` (days since 30 Dec 1899; 0 for no date) as the table takes a date
// text in its date format `dateType` (the engine's DateType: 0 month/day/year with "/",
// 1 year.month.day, 2 day/month/year, 3 day-month-year, 4 to 8 day.month.year), two digits
// for month and day. No date is day 0 itself, 30 Dec 1899.
// The table completes a two-digit year with the century of `centuryBase` (2000 in this
// century), so a year of another century is written with all four digits ("03/15/1999"):
// the record then holds the year that was meant.
// The order must be the table's own: a month-first text under a day-first format stores
// another date (3 April as 4 March) or none at all.
std::string CheckDateText(double value, int dateType, int centuryBase);

// Reads a date text the way the system's short-date conversion does: three numbers in the
// order of `shortDateFormat` (its letters d, M and y), split at `separator`; a year below 100
// is taken within fifty years of `today`'s year. nullopt for a text that is no date.
std::optional<QDate> ShortDateOfText(std::string_view text, std::string_view shortDateFormat,
                                     char separator, const QDate& today);

}  // namespace payquill
