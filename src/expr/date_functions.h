// Date values of the expression language. A D value is a double holding a Julian day number
// (0 = blank date). The part functions (DAY, MONTH, YEAR, DOW, CDOW, CMONTH) work on the date
// as its DTOC text shows it: with the century setting off the year is two digits, and the
// weekday is computed for that two-digit year placed in the century of the century base.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/date_text.h"

namespace payquill::expr {

// The day number a D value stands for: truncated and clamped to the 32-bit range.
std::int32_t DayNumberOf(double value);

// DTOS: writes the eight characters YYYYMMDD (eight blanks for day numbers up to 1721425,
// 9999-12-31 for those beyond it) to `out`.
void WriteDtos(double value, char out[8]);

// DTOC: the date text in `format`; writes at most 10 characters and returns the count.
int WriteDtoc(double value, const DateFormat& format, char out[10]);

// The parts as the DTOC text shows them; all 0 for a blank date.
struct DateParts {
  int year = 0;   // as written: four digits with the century on, else two
  int month = 0;
  int day = 0;
  int fullYear = 0;  // the year the text stands for (two-digit years in the base's century)
  bool blank = true;
};
DateParts DatePartsOf(double value, const DateFormat& format);

// 1 = Sunday .. 7 = Saturday by the congruence on the text's parts; 0 for a blank date.
int DayOfWeek(const DateParts& parts);

// CDOW and CMONTH: the name padded to its table's width, in the table's character set
// (OEM: code page 437 for the Latin tables, 866 for the Russian one); a blank date gives ten
// (CDOW) or nine (CMONTH) blanks. Returns the count written to `out` (at most 14).
int WriteDayName(const DateParts& parts, int dateType, char out[14]);
int WriteMonthName(const DateParts& parts, int dateType, char out[14]);

}  // namespace payquill::expr
