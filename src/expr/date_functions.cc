#include "expr/date_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace payquill::expr {
namespace {

void TwoDigits(int v, char* out) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

// Name tables: entries padded to the table's width. Latin tables in code page 437, the
// Russian one in code page 866 (the OEM sets of those languages).
struct NameTable {
  int width;
  const char* names[12];
};

constexpr NameTable kDayEnglish{9, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                    "Friday", "Saturday"}};
constexpr NameTable kDayItalian{9, {"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi",
                                    "Venerdi", "Sabato"}};
constexpr NameTable kDayFrench{8, {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi",
                                   "Samedi"}};
constexpr NameTable kDayGerman{10, {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag",
                                    "Freitag", "Samstag"}};
constexpr NameTable kDaySpanish{9, {"Domingo", "Lunes", "Martes", "Miercoles", "Jueves",
                                    "Viernes", "Sabado"}};
// Воскресенье, Понедельник, Вторник, Среда, Четверг, Пятница, Суббота (CP866).
constexpr NameTable kDayRussian{
    11,
    {"\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5", "\x8F\xAE\xAD\xA5\xA4\xA5\xAB\xEC\xAD\xA8\xAA",
     "\x82\xE2\xAE\xE0\xAD\xA8\xAA", "\x91\xE0\xA5\xA4\xA0", "\x97\xA5\xE2\xA2\xA5\xE0\xA3",
     "\x8F\xEF\xE2\xAD\xA8\xE6\xA0", "\x91\xE3\xA1\xA1\xAE\xE2\xA0"}};

constexpr NameTable kMonthEnglish{9, {"January", "February", "March", "April", "May", "June",
                                      "July", "August", "September", "October", "November",
                                      "December"}};
constexpr NameTable kMonthItalian{9, {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio",
                                      "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre",
                                      "Novembre", "Dicembre"}};
constexpr NameTable kMonthFrench{9, {"Janvier", "F\x82vrier", "Mars", "Avril", "Mai", "Juin",
                                     "Juillet", "Ao\x96t", "Septembre", "Octobre", "Novembre",
                                     "D\x82" "cembre"}};
constexpr NameTable kMonthGerman{9, {"Januar", "Februar", "M\x84rz", "April", "Mai", "Juni",
                                     "Juli", "August", "September", "Oktober", "November",
                                     "Dezember"}};
constexpr NameTable kMonthSpanish{10, {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                       "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre",
                                       "Diciembre"}};
// Январь .. Декабрь (CP866).
constexpr NameTable kMonthRussian{
    8,
    {"\x9F\xAD\xA2\xA0\xE0\xEC", "\x94\xA5\xA2\xE0\xA0\xAB\xEC", "\x8C\xA0\xE0\xE2",
     "\x80\xAF\xE0\xA5\xAB\xEC", "\x8C\xA0\xA9", "\x88\xEE\xAD\xEC", "\x88\xEE\xAB\xEC",
     "\x80\xA2\xA3\xE3\xE1\xE2", "\x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC",
     "\x8E\xAA\xE2\xEF\xA1\xE0\xEC", "\x8D\xAE\xEF\xA1\xE0\xEC", "\x84\xA5\xAA\xA0\xA1\xE0\xEC"}};

const NameTable& DayTable(int dateType) {
  switch (dateType) {
    case 3: return kDayItalian;
    case 4:
    case 7: return kDayFrench;
    case 5: return kDayGerman;
    case 6: return kDaySpanish;
    case 8: return kDayRussian;
  }
  return kDayEnglish;
}

const NameTable& MonthTable(int dateType) {
  switch (dateType) {
    case 3: return kMonthItalian;
    case 4:
    case 7: return kMonthFrench;
    case 5: return kMonthGerman;
    case 6: return kMonthSpanish;
    case 8: return kMonthRussian;
  }
  return kMonthEnglish;
}

int WritePadded(const char* name, int width, char* out) {
  const int n = static_cast<int>(std::strlen(name));
  std::memcpy(out, name, n);
  const int total = std::max(n, width);
  std::memset(out + n, ' ', total - n);
  return total;
}

}  // namespace

std::int32_t DayNumberOf(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

void WriteDtos(double value, char out[8]) {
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

DateParts DatePartsOf(double value, const DateFormat& format) {
  DateParts parts;
  const auto date = DateFromDayNumber(std::min(DayNumberOf(value), kLastDayNumber));
  if (!date) return parts;
  parts.blank = false;
  parts.month = date->month;
  parts.day = date->day;
  if (format.century) {
    parts.year = date->year;
    parts.fullYear = date->year;
  } else {
    parts.year = date->year % 100;
    parts.fullYear = format.centuryBase / 100 * 100 + parts.year;
  }
  return parts;
}

int DayOfWeek(const DateParts& parts) {
  if (parts.blank) return 0;
  int m = parts.month;
  int a = parts.fullYear % 100;
  int c = parts.fullYear / 100;
  if (m < 3) {
    m += 12;
    if (a < 1) {
      a = 99;
      c -= 1;
    } else {
      a -= 1;
    }
  }
  int h = (parts.day + (26 * m + 26) / 10 + a + a / 4 + c / 4 - 2 * c) % 7;
  if (h < 0) h += 7;
  return h == 0 ? 7 : h;
}

int WriteDayName(const DateParts& parts, int dateType, char out[14]) {
  if (parts.blank) return WritePadded("", 10, out);
  const NameTable& table = DayTable(dateType);
  return WritePadded(table.names[DayOfWeek(parts) - 1], table.width, out);
}

int WriteMonthName(const DateParts& parts, int dateType, char out[14]) {
  if (parts.blank) return WritePadded("", 9, out);
  const NameTable& table = MonthTable(dateType);
  return std::min(10, WritePadded(table.names[parts.month - 1], table.width, out));
}

}  // namespace payquill::expr
