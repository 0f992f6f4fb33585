// Date values of the expression language. A D value is a double holding a Julian day number
// (0 = blank date). The part functions (DAY, MONTH, YEAR, DOW, CDOW, CMONTH) turn the date
// into its DTOC text first and take the parts from that text with the calendar routines, so
// they follow the century setting: with the century off YEAR gives two digits, and the
// weekday is that of the two-digit year placed in the century of the century base.
#pragma once

#include <cstdint>

#include "engine/date_text.h"

namespace payquill::expr {

// The day number a D value stands for: truncated and clamped to the 32-bit range.
std::int32_t DayNumberOf(double value);

// DTOS: writes the eight characters YYYYMMDD (eight blanks for day numbers up to 1721425,
// 9999-12-31 for those beyond it) to `out`.
void WriteDtos(double value, char out[8]);

// DTOC: the date text in `format` (the blank picture below 1721425, 9999-12-31 beyond the
// last day); writes at most 10 characters and returns the count.
int WriteDtoc(double value, const DateFormat& format, char out[10]);

enum class DatePart { kDay, kMonth, kYear, kDayOfWeek };
// DAY, MONTH, YEAR (as written in the DTOC text) and DOW (1 = Sunday); 0 for a blank date.
int DatePartOf(double value, DatePart part, const DateFormat& format);

// CDOW and CMONTH: the name padded to its table's width in the OEM character set of table
// texts (code page 437; characters it lacks show as '?'); a blank date gives ten (CDOW) or
// nine (CMONTH) blanks. Writes at most 14 characters to `out` and returns the count.
int WriteDayName(double value, const DateFormat& format, char out[14]);
int WriteMonthName(double value, const DateFormat& format, char out[14]);

}  // namespace payquill::expr
