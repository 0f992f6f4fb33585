// Date settings and the three forms of a date:
//   stored date  - eight characters YYYYMMDD as a D field holds them; blank = eight spaces
//   date text    - the form callers see, in one of nine formats (DateType 0..8):
//                  0 MM/DD/YY, 1 YY.MM.DD, 2 DD/MM/YY, 3 DD-MM-YY, 4..8 DD.MM.YY,
//                  YY being four digits when CenturyOn, else two
//   day number   - Julian Day Number of the proleptic Gregorian calendar; 0 = blank date.
// Each conversion has a form with an explicit DateFormat and one using the engine's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace payquill {

inline constexpr std::int32_t kBlankDayNumber = 0;
inline constexpr std::int32_t kFirstDayNumber = 1721426;  // 0001-01-01
inline constexpr std::int32_t kLastDayNumber = 5373484;   // 9999-12-31

struct DateFormat {
  int type = 0;  // DateType 0..8
  bool century = false;
  int centuryBase = 2000;
};

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// --- Settings (engine-wide) ---------------------------------------------------------------

int DateType();
// DateType := type (0 when above 8); also sets the short date format and date separator
// handed to the rest of the program (ShortDateFormat, DateSeparator).
void SetDateFormat(int type);
bool CenturyOn();
// Also switches the short date format between "yy" and "yyyy".
void SetCenturyOn(bool on);
int CenturyBase();
int LanguageType();
// 0 MM/dd/yy, 1 yy.MM.dd, 2 dd/MM/yy, 3 dd-MM-yy, 4..8 dd.MM.yy ("yyyy" when CenturyOn).
std::string ShortDateFormat();
char DateSeparator();
// ',' and '.' for language types 3 to 6; else '.' and ',' (a space for type 8).
char DecimalSeparator();
char ThousandsSeparator();
DateFormat CurrentDateFormat();

// Language type of a Windows-style language id: German 5; English 0 (U.S.) or 2;
// Spanish 6; French 7 (Canada) or 4; Italian 3; Russian 8; any other 0.
int LanguageTypeFromLangId(std::uint16_t langId);
// Sets type, short date format and separator in `settings` (used by SetDateFormat and at
// start-up).
void ApplyDateFormat(DateSettings& settings, int type);

// --- Calendar ------------------------------------------------------------------------------

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// y >= 0, 1 <= m <= 12, 1 <= d <= month length.
bool IsValidDate(int year, int month, int day);
// Day number of a valid date; 0 for an invalid one.
std::int32_t DayNumberFromDate(int year, int month, int day);
// The date of a day number of at least kFirstDayNumber; nothing below it.
std::optional<CivilDate> DateFromDayNumber(std::int32_t dayNumber);

// --- Conversions ---------------------------------------------------------------------------

// Whether `stored` is a date a D field may hold other than blank: eight digits YYYYMMDD of
// a day of the calendar, years 0001 to 9999 ("20240230", "00000101", "000002.0" are not).
bool IsValidStoredDate(std::string_view stored);
// "YYYYMMDD" -> day number; eight spaces, a malformed text or an invalid date give 0.
std::int32_t StoredDateToDayNumber(std::string_view stored);
// Day number -> "YYYYMMDD"; 1721425 or less gives eight spaces; above 9999-12-31 is taken
// as 9999-12-31.
std::string DayNumberToStoredDate(std::int32_t dayNumber);

// Day number -> date text; above 9999-12-31 is taken as 9999-12-31; 1721425 or less gives
// the blank picture.
std::string DayNumberToDateText(std::int32_t dayNumber, const DateFormat& format);
std::string DayNumberToDateText(std::int32_t dayNumber);
// Date text -> day number; 0 when the text is blank or not a valid date. The separator
// is '/', else '-', else '.'; parts are read in the order of the format, a two-digit year
// takes the century of the format's century base.
std::int32_t DateTextToDayNumber(std::string_view text, const DateFormat& format);
std::int32_t DateTextToDayNumber(std::string_view text);

// "  /  /  " and its kin: the date text of the blank date.
std::string BlankDatePicture(const DateFormat& format);
std::string BlankDatePicture();
char DateSeparatorOf(int dateType);

// Stored date -> date text by moving characters (no calendar check), as a D field is shown
// in the field buffer; a blank stored date gives the blank picture.
std::string StoredDateToDateText(std::string_view stored, const DateFormat& format);
std::string StoredDateToDateText(std::string_view stored);
// Date text -> stored date by the character positions of the format (no calendar check),
// as a D slot of the field buffer is written back; an empty text or any blank picture
// gives eight spaces; a two-digit year takes the century of the century base.
std::string DateTextToStoredDate(std::string_view text, const DateFormat& format);
std::string DateTextToStoredDate(std::string_view text);

}  // namespace payquill
