/*
 * Keeps the engine's date settings and converts dates between stored form, date text and day
 * number. Conversions to and from day numbers go through DayNumberFromDate and DateFromDayNumber,
 * which apply the calendar; StoredDateToDateText and DateTextToStoredDate only move characters.
 * ApplyDateFormat derives the separator and the short format from the type and the century flag,
 * so it has to run whenever either changes. The overloads without a format read the settings anew
 * on each call.
 */
#include "engine/date_text.h"

#include <algorithm>
#include <array>

#include "textutil/ascii.h"

namespace payquill {
namespace {

DateSettings& Settings() { return TheEngine().dates; }

// The day number just before 1 January of year 1. A day count that starts at 1 therefore gives
// 1721426, kFirstDayNumber, for that date.
constexpr std::int32_t kDayNumberBeforeYearOne = 1721425;

// Days of the years 1 .. year-1 (0 for years below 2).
std::int64_t DaysBeforeYear(std::int64_t year) {
  if (year < 2) return 0;
  // Counts finished years only: for 2024, y = 2023 gives 738395 + 505 - 20 + 5 = 738885 days.
  const std::int64_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

// Leap years repeat every 400 years, so the remainder gives the same answer and fits the int that
// IsLeapYear takes.
int DaysInYear(std::int64_t year) { return IsLeapYear(static_cast<int>(year % 400)) ? 366 : 365; }

// Keeps the last two decimal digits, so 2024 gives "24". `v` must not be negative, or the
// characters would not be digits.
std::string TwoDigits(int v) {
  char buf[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), '\0'};
  return buf;
}

std::string FourDigits(int v) { return TwoDigits(v / 100) + TwoDigits(v % 100); }

// Joins year, month and day texts in the order of the format.
std::string JoinParts(int dateType, std::string_view year, std::string_view month,
                      std::string_view day) {
  const char sep = DateSeparatorOf(dateType);
  std::string out;
  auto add = [&](std::string_view a, std::string_view b, std::string_view c) {
    out.append(a);
    out += sep;
    out.append(b);
    out += sep;
    out.append(c);
  };
  if (dateType == 0) {
    add(month, day, year);
  } else if (dateType == 1) {
    add(year, month, day);
  } else {
    add(day, month, year);
  }
  return out;
}

std::string CenturyDigits(int centuryBase) { return TwoDigits(centuryBase / 100 % 100); }

// Reads a run of 1..9 decimal digits; anything else is not a number.
std::optional<int> ReadNumber(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string PadLeft(std::string_view s, std::size_t width, char fill) {
  std::string out(s);
  if (out.size() < width) out.insert(0, width - out.size(), fill);
  return out;
}

// Completes a year part to four digits: two digits take the century digits, shorter
// ones leading zeros; a longer one keeps its first four characters.
std::string CompleteYear(std::string_view year, int centuryBase) {
  // With base 1950, "24" becomes "1924": the base supplies a century, not a pivot year. "5"
  // becomes "0005" and an empty year "0000".
  if (year.size() == 2) return CenturyDigits(centuryBase) + std::string(year);
  if (year.size() > 4) return std::string(year.substr(0, 4));
  return PadLeft(year, 4, '0');
}

// The slice of `s` at [pos, pos + len), clipped to the text.
std::string_view Slice(std::string_view s, std::size_t pos, std::size_t len) {
  // A start past the end would make substr throw; a text cut short gives empty parts instead.
  if (pos >= s.size()) return {};
  return s.substr(pos, len);
}

}  // namespace

// --- Settings --------------------------------------------------------------------------------

int DateType() { return Settings().dateType; }
void SetDateFormat(int type) { ApplyDateFormat(Settings(), type); }
bool CenturyOn() { return Settings().centuryOn; }
void SetCenturyOn(bool on) {
  // The flag is set first because ApplyDateFormat reads it to choose between "yy" and "yyyy".
  Settings().centuryOn = on;
  ApplyDateFormat(Settings(), Settings().dateType);
}
int CenturyBase() { return Settings().centuryBase; }
int LanguageType() { return Settings().languageType; }
std::string ShortDateFormat() { return Settings().shortDateFormat; }
char DateSeparator() { return Settings().dateSeparator; }

char DecimalSeparator() {
  const int t = Settings().languageType;
  // ThousandsSeparator repeats this range; change both together, or the two signs could become the
  // same character.
  return t >= 3 && t <= 6 ? ',' : '.';
}

char ThousandsSeparator() {
  const int t = Settings().languageType;
  if (t >= 3 && t <= 6) return '.';
  return t == 8 ? ' ' : ',';
}

DateFormat CurrentDateFormat() {
  // Returns a copy, so a later change of the settings does not reach a DateFormat already handed
  // out.
  const DateSettings& s = Settings();
  return {s.dateType, s.centuryOn, s.centuryBase};
}

int LanguageTypeFromLangId(std::uint16_t langId) {
  // The low ten bits are the language, the upper six its variant: 0x0C0C gives 0x0C and sub 3,
  // hence 7; 0x0809 gives 0x09 and sub 2, hence 2.
  const int primary = langId & 0x3FF;
  const int sub = langId >> 10;
  switch (primary) {
    case 0x07:
      return 5;
    case 0x09:
      return sub == 1 ? 0 : 2;
    case 0x0A:
      return 6;
    case 0x0C:
      return sub == 3 ? 7 : 4;
    case 0x10:
      return 3;
    case 0x19:
      return 8;
    default:
      return 0;
  }
}

void ApplyDateFormat(DateSettings& settings, int type) {
  // Folded to 0 before anything is derived, so type, separator and short format agree and the
  // default case below sees only 4 to 8. The separators spelled out there must match
  // DateSeparatorOf.
  if (type < 0 || type > 8) type = 0;
  settings.dateType = type;
  settings.dateSeparator = DateSeparatorOf(type);
  const char* yy = settings.centuryOn ? "yyyy" : "yy";
  std::string year(yy);
  switch (type) {
    case 0:
      settings.shortDateFormat = "MM/dd/" + year;
      break;
    case 1:
      settings.shortDateFormat = year + ".MM.dd";
      break;
    case 2:
      settings.shortDateFormat = "dd/MM/" + year;
      break;
    case 3:
      settings.shortDateFormat = "dd-MM-" + year;
      break;
    default:
      settings.shortDateFormat = "dd.MM." + year;
      break;
  }
}

// --- Calendar ------------------------------------------------------------------------------

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must precede the table access, whose index is month - 1.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kLengths[static_cast<std::size_t>(month - 1)];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

std::int32_t DayNumberFromDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return 0;
  std::int64_t dayOfYear = day;
  for (int m = 1; m < month; ++m) dayOfYear += DaysInMonth(year, m);
  // For 29 February 2024 this is 60 + 738885 + 1721425 = 2460370. The sum is 64-bit because a very
  // large year exceeds 32 bits; such a date gives 0, just like an invalid one.
  const std::int64_t n = dayOfYear + DaysBeforeYear(year) + kDayNumberBeforeYearOne;
  return n > INT32_MAX ? 0 : static_cast<std::int32_t>(n);
}

std::optional<CivilDate> DateFromDayNumber(std::int32_t dayNumber) {
  std::int64_t n = static_cast<std::int64_t>(dayNumber) - kDayNumberBeforeYearOne;
  if (n < 1) return std::nullopt;
  // No year is longer than 366 days, so n / 366 + 1 never passes the true year.
  std::int64_t year = n / 366 + 1;
  // Day 2460370 has n = 738945 and a first guess of 2019. Taking off 737059 days leaves 1886; the
  // loop passes 2019 to 2023 and stops at 2024 with n = 60. The month loop takes off 31 for
  // January, leaving 29 February. Even for the last day of 9999 the guess is only 20 years short.
  n -= DaysBeforeYear(year);
  while (n > DaysInYear(year)) {
    n -= DaysInYear(year);
    ++year;
  }
  int month = 1;
  const int y = static_cast<int>(year);
  while (n > DaysInMonth(y, month)) {
    n -= DaysInMonth(y, month);
    ++month;
  }
  return CivilDate{y, month, static_cast<int>(n)};
}

// --- Conversions ---------------------------------------------------------------------------

bool IsValidStoredDate(std::string_view stored) {
  // The exact length also makes the three slices below valid.
  if (stored.size() != 8) return false;
  const auto year = ReadNumber(stored.substr(0, 4));
  const auto month = ReadNumber(stored.substr(4, 2));
  const auto day = ReadNumber(stored.substr(6, 2));
  // IsValidDate lets year 0 through, so the lower bound of 1 is tested here.
  return year && month && day && *year >= 1 && IsValidDate(*year, *month, *day);
}

std::int32_t StoredDateToDayNumber(std::string_view stored) {
  // Unlike IsValidStoredDate, this takes a longer text and reads its first eight characters.
  // Blanks fail in ReadNumber and give 0.
  if (stored.size() < 8) return 0;
  const auto year = ReadNumber(stored.substr(0, 4));
  const auto month = ReadNumber(stored.substr(4, 2));
  const auto day = ReadNumber(stored.substr(6, 2));
  if (!year || !month || !day) return 0;
  return DayNumberFromDate(*year, *month, *day);
}

std::string DayNumberToStoredDate(std::int32_t dayNumber) {
  // The cap keeps the year at 9999 or less, the most FourDigits can show without losing a digit.
  const auto date = DateFromDayNumber(std::min(dayNumber, kLastDayNumber));
  if (!date) return std::string(8, ' ');
  return FourDigits(date->year) + TwoDigits(date->month) + TwoDigits(date->day);
}

std::string DayNumberToDateText(std::int32_t dayNumber, const DateFormat& format) {
  const auto date = DateFromDayNumber(std::min(dayNumber, kLastDayNumber));
  if (!date) return BlankDatePicture(format);
  // Without the century, 1924 and 2024 both become "24"; reading the text back puts either in the
  // century of the base.
  const std::string year = format.century ? FourDigits(date->year) : TwoDigits(date->year % 100);
  return JoinParts(format.type, year, TwoDigits(date->month), TwoDigits(date->day));
}

std::string DayNumberToDateText(std::int32_t dayNumber) {
  return DayNumberToDateText(dayNumber, CurrentDateFormat());
}

std::int32_t DateTextToDayNumber(std::string_view text, const DateFormat& format) {
  text = text.substr(0, 10);
  // Ends the text at a NUL; when there is none, find returns npos and the text stays whole.
  text = text.substr(0, text.find('\0'));
  char sep;
  // The separator is taken from the text, not the format, so "02-29-2024" is read in type 0 too.
  // The format decides only the order of the parts.
  if (text.find('/') != std::string_view::npos) {
    sep = '/';
  } else if (text.find('-') != std::string_view::npos) {
    sep = '-';
  } else if (text.find('.') != std::string_view::npos) {
    sep = '.';
  } else {
    return 0;
  }
  std::array<std::string_view, 3> parts{};
  std::string_view rest = text;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = rest.find(sep);
    // Reached only for the second part, since `sep` is known to occur at least once: "12/24" gives
    // "12", "24" and an empty third part.
    if (at == std::string_view::npos) {
      parts[i] = rest;
      rest = {};
      break;
    }
    parts[i] = rest.substr(0, at);
    rest = rest.substr(at + 1);
  }
  // Takes everything after the second separator: "1/2/3/4" leaves "3/4", which ReadNumber refuses.
  parts[2] = rest;
  for (auto& p : parts) p = TrimBlanks(p);
  if (parts[0].empty() && parts[1].empty() && parts[2].empty()) return 0;

  std::string_view yearPart, monthPart, dayPart;
  if (format.type == 0) {
    monthPart = parts[0], dayPart = parts[1], yearPart = parts[2];
  } else if (format.type == 1) {
    yearPart = parts[0], monthPart = parts[1], dayPart = parts[2];
  } else {
    dayPart = parts[0], monthPart = parts[1], yearPart = parts[2];
  }
  // Padding to two digits comes before the century: with base 2000, "5" becomes "05" and then
  // 2005, and an empty year becomes 2000. "024" only gains a leading zero and means year 24.
  std::string year = PadLeft(yearPart, 2, '0');
  if (year.size() == 2) {
    year = CenturyDigits(format.centuryBase) + year;
  } else if (year.size() < 4) {
    year = PadLeft(year, 4, '0');
  }
  const auto y = ReadNumber(year);
  const auto m = ReadNumber(PadLeft(monthPart, 2, '0'));
  const auto d = ReadNumber(PadLeft(dayPart, 2, '0'));
  if (!y || !m || !d) return 0;
  return DayNumberFromDate(*y, *m, *d);
}

std::int32_t DateTextToDayNumber(std::string_view text) {
  return DateTextToDayNumber(text, CurrentDateFormat());
}

// An unlisted type gives '/', and JoinParts then orders the parts as for type 2.
char DateSeparatorOf(int dateType) {
  switch (dateType) {
    case 0:
    case 2:
      return '/';
    case 3:
      return '-';
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return '.';
    default:
      return '/';
  }
}

std::string BlankDatePicture(const DateFormat& format) {
  return JoinParts(format.type, format.century ? "    " : "  ", "  ", "  ");
}

std::string BlankDatePicture() { return BlankDatePicture(CurrentDateFormat()); }

std::string StoredDateToDateText(std::string_view stored, const DateFormat& format) {
  std::string s(stored.substr(0, 8));
  // Filling up to eight characters keeps the slices below in range for a short text. Blank parts
  // pass through: "202402  " in type 2 with the century becomes "  /02/2024".
  s.resize(8, ' ');
  if (TrimBlanks(s).empty()) return BlankDatePicture(format);
  const std::string_view v(s);
  const std::string_view year = format.century ? v.substr(0, 4) : v.substr(2, 2);
  return JoinParts(format.type, year, v.substr(4, 2), v.substr(6, 2));
}

std::string StoredDateToDateText(std::string_view stored) {
  return StoredDateToDateText(stored, CurrentDateFormat());
}

std::string DateTextToStoredDate(std::string_view text, const DateFormat& format) {
  static constexpr std::array<std::string_view, 8> kBlankPictures{
      "        ", "          ", "  /  /  ", "  /  /    ",
      "  -  -  ", "  -  -    ", "  .  .  ", "  .  .    "};
  if (text.empty() ||
      std::find(kBlankPictures.begin(), kBlankPictures.end(), text) != kBlankPictures.end()) {
    return std::string(8, ' ');
  }
  std::string_view year, month, day;
  if (format.type == 0) {
    // Reads by position without checking separators or digits: "02/29/24" gives "02", "29" and
    // "24", and with base 2000 the result is "20240229".
    month = Slice(text, 0, 2), day = Slice(text, 3, 2), year = Slice(text, 6, 4);
  } else if (format.type == 1) {
    // The year runs up to the first separator: two or four digits.
    std::size_t yearLen = 0;
    while (yearLen < text.size() && yearLen < 4 && text[yearLen] >= '0' && text[yearLen] <= '9') {
      ++yearLen;
    }
    // One more than yearLen skips the separator; four more also skips the month and its separator.
    // "24.02.29" has the month at 3 and the day at 6, "2024.02.29" at 5 and 8.
    year = Slice(text, 0, yearLen), month = Slice(text, yearLen + 1, 2);
    day = Slice(text, yearLen + 4, 2);
  } else {
    day = Slice(text, 0, 2), month = Slice(text, 3, 2), year = Slice(text, 6, 4);
  }
  // The result has eight characters even for a text that ends early: "02/" in type 0 gives
  // "00000200".
  return CompleteYear(TrimBlanks(year), format.centuryBase) + PadLeft(month, 2, '0') +
         PadLeft(day, 2, '0');
}

std::string DateTextToStoredDate(std::string_view text) {
  return DateTextToStoredDate(text, CurrentDateFormat());
}

}  // namespace payquill
