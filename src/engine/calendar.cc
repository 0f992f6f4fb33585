/*
 * Takes a date text laid out by a DateFormat and checks it, finds its weekday, names its day or
 * month, or reads its parts. ToMdyDateText splits the text at the format's separator and rebuilds
 * it as month/day/year; the checking and reading routines then look at the fixed positions 0, 3
 * and 6 of that result. IsValidDateText goes back through FromMdyDateText to hand the caller a
 * normalised text. DayName and MonthName turn a number into an index into a constant table picked
 * by the format type. The overloads without a format fetch the engine's current one on each call.
 */
#include "engine/calendar.h"

#include <array>
#include <optional>

namespace payquill {
namespace {

// A name table: the names and the width every name is padded to (the longest name's
// length in characters).
struct NameTable {
  // Padded fills up to this width but never cuts, so a longer name in a table needs a larger width
  // too, or the names no longer line up.
  int width;
  std::array<std::string_view, 12> names;  // days use the first seven entries
};

// Sunday comes first because DayOfWeekOfText counts from 1 = Sunday and DayName uses that number
// less one as the index. The last five entries of a day table stay empty.
constexpr NameTable kEnglishDays{9, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                     "Friday", "Saturday"}};
constexpr NameTable kItalianDays{
    9, {"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato"}};
constexpr NameTable kFrenchDays{
    8, {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"}};
constexpr NameTable kGermanDays{
    10, {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"}};
constexpr NameTable kSpanishDays{
    9, {"Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado"}};
constexpr NameTable kRussianDays{11,
                                 {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг",
                                  "Пятница", "Суббота"}};

constexpr NameTable kEnglishMonths{9,
                                   {"January", "February", "March", "April", "May", "June", "July",
                                    "August", "September", "October", "November", "December"}};
constexpr NameTable kItalianMonths{
    9,
    {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto",
     "Settembre", "Ottobre", "Novembre", "Dicembre"}};
constexpr NameTable kFrenchMonths{9,
                                  {"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet",
                                   "Août", "Septembre", "Octobre", "Novembre", "Décembre"}};
constexpr NameTable kGermanMonths{9,
                                  {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                   "August", "September", "Oktober", "November", "Dezember"}};
constexpr NameTable kSpanishMonths{
    10,
    {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre",
     "Octubre", "Noviembre", "Diciembre"}};
constexpr NameTable kRussianMonths{8,
                                   {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
                                    "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"}};

// Types 0, 1, 2 and any unlisted one fall to English; 4 and 7 share French. MonthTable has to map
// the types the same way, or one date would get names in two languages.
const NameTable& DayTable(int dateType) {
  switch (dateType) {
    case 3: return kItalianDays;
    case 4: case 7: return kFrenchDays;
    case 5: return kGermanDays;
    case 6: return kSpanishDays;
    case 8: return kRussianDays;
    default: return kEnglishDays;
  }
}

const NameTable& MonthTable(int dateType) {
  switch (dateType) {
    case 3: return kItalianMonths;
    case 4: case 7: return kFrenchMonths;
    case 5: return kGermanMonths;
    case 6: return kSpanishMonths;
    case 8: return kRussianMonths;
    default: return kEnglishMonths;
  }
}

// Characters of a UTF-8 text (continuation bytes do not count).
int CharCount(std::string_view s) {
  int n = 0;
  // A UTF-8 continuation byte has 10 as its top two bits. "Février" is 8 bytes but counts as 7, so
  // Padded adds two blanks to reach width 9.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Padded(std::string_view name, int width) {
  std::string out(name);
  const int chars = CharCount(name);
  if (chars < width) out.append(static_cast<std::size_t>(width - chars), ' ');
  return out;
}

// Also true for an empty part, where find_first_not_of finds nothing; "//" therefore counts as a
// blank date.
bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Splits at `sep` into exactly three parts.
std::optional<std::array<std::string_view, 3>> SplitThree(std::string_view s, char sep) {
  const auto a = s.find(sep);
  if (a == std::string_view::npos) return std::nullopt;
  const auto b = s.find(sep, a + 1);
  // A third separator is refused too, so "1/2/3/4" does not split. The parts returned are views
  // into `s`, which must outlive them.
  if (b == std::string_view::npos || s.find(sep, b + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::array<std::string_view, 3>{s.substr(0, a), s.substr(a + 1, b - a - 1),
                                         s.substr(b + 1)};
}

std::string MdyBlankPicture(const DateFormat& format) {
  return format.century ? "  /  /    " : "  /  /  ";
}

// The value of a text made only of decimal digits (1..9 of them).
std::optional<int> WholeNumber(std::string_view s) {
  // Nine digits reach at most 999999999, which fits an int; ten could overflow.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The value of the leading digits of a text (0 when it starts with none).
int LeadingNumber(std::string_view s) {
  int v = 0;
  for (char c : s) {
    // Stopping once v passes 99999999 keeps the next step within nine digits, so a long run of
    // digits cannot overflow.
    if (c < '0' || c > '9' || v > 99999999) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string_view Part(std::string_view s, std::size_t pos, std::size_t len) {
  // substr throws when the start lies past the end; a short text gives an empty part instead.
  return pos >= s.size() ? std::string_view{} : s.substr(pos, len);
}

bool IsBlankMdy(std::string_view mdy) {
  const auto parts = SplitThree(mdy, '/');
  return parts && IsBlank((*parts)[0]) && IsBlank((*parts)[1]) && IsBlank((*parts)[2]);
}

}  // namespace

// Parts are moved, not padded or checked: type 1 turns "2024.02.29" into "02/29/2024", but
// "2024.2.9" into "2/9/2024", whose day and year are no longer at positions 3 and 6.
std::string ToMdyDateText(std::string_view text, const DateFormat& format) {
  const auto parts = SplitThree(text, DateSeparatorOf(format.type));
  if (!parts) return std::string(text);
  const auto& p = *parts;
  if (IsBlank(p[0]) && IsBlank(p[1]) && IsBlank(p[2])) return MdyBlankPicture(format);
  std::string_view month, day, year;
  if (format.type == 0) {
    month = p[0], day = p[1], year = p[2];
  } else if (format.type == 1) {
    year = p[0], month = p[1], day = p[2];
  } else {
    day = p[0], month = p[1], year = p[2];
  }
  std::string out(month);
  out += '/';
  out.append(day);
  out += '/';
  out.append(year);
  return out;
}

std::string FromMdyDateText(std::string_view mdy, const DateFormat& format) {
  const auto parts = SplitThree(mdy, '/');
  if (!parts) return std::string(mdy);
  const auto [month, day, year] = *parts;
  const char sep = DateSeparatorOf(format.type);
  std::string out;
  auto join = [&](std::string_view a, std::string_view b, std::string_view c) {
    out.append(a);
    out += sep;
    out.append(b);
    out += sep;
    out.append(c);
  };
  if (format.type == 0) {
    join(month, day, year);
  } else if (format.type == 1) {
    join(year, month, day);
  } else {
    join(day, month, year);
  }
  return out;
}

bool IsValidDateText(std::string& text, const DateFormat& format) {
  std::string_view s = text;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  if (s.size() > 10) s = s.substr(0, 10);
  // Spaces alone trim to nothing and are refused, while "  /  /  " trims to "/  /", still splits
  // into three blank parts and passes.
  if (s.empty()) return false;
  const std::string mdy = ToMdyDateText(s, format);

  if (!IsBlankMdy(mdy)) {
    // The size test comes first because it guarantees that mdy[2] and mdy[5] exist. "2/9/24" has
    // six characters and fails here.
    if ((mdy.size() != 8 && mdy.size() != 10) || mdy[2] != '/' || mdy[5] != '/') return false;
    const auto month = WholeNumber(Part(mdy, 0, 2));
    const auto day = WholeNumber(Part(mdy, 3, 2));
    auto year = WholeNumber(Part(mdy, 6, 4));
    if (!month || !day || !year) return false;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return false;
    if (*month == 2 && *day > 29) return false;
    if ((*month == 4 || *month == 6 || *month == 9 || *month == 11) && *day > 30) return false;
    // Only the century of the base counts: with 1950, 24 becomes 1924. This must precede the
    // leap-year test, since 02/29/00 is a date for base 2000 but not for base 1900.
    if (mdy.size() == 8) *year += format.centuryBase / 100 * 100;
    if (*month == 2 && !IsLeapYear(*year) && *day > 28) return false;
  }
  std::string normalised = FromMdyDateText(mdy, format);
  if (normalised.size() > 10) normalised.resize(10);
  // `s` is a view into `text`, so the caller's string is replaced only here, after every check has
  // passed.
  text = std::move(normalised);
  return true;
}

int DayOfWeekOfText(std::string_view text, const DateFormat& format) {
  const std::string mdy = ToMdyDateText(text, format);
  int m = LeadingNumber(Part(mdy, 0, 2));
  const int d = LeadingNumber(Part(mdy, 3, 2));
  const int y = mdy.size() == 8 ? LeadingNumber(Part(mdy, 6, 2)) + format.centuryBase / 100 * 100
                                : LeadingNumber(Part(mdy, 6, 4));
  int a = y % 100;
  int c = y / 100;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m < 3) {
    m += 12;
    // January 2000 starts with a = 0 and c = 20; the year before is 1999, hence a = 99 and c = 19.
    if (a < 1) {
      a = 99;
      c -= 1;
    } else {
      a -= 1;
    }
  }
  // For 29 February 2024, m = 14, a = 23 and c = 20 give 29 + 39 + 23 + 5 + 5 - 40 = 61, and 61 %
  // 7 = 5, a Thursday.
  int h = (d + (26 * m + 26) / 10 + a + a / 4 + c / 4 - 2 * c) % 7;
  // The remainder keeps the sign: 1 March 2000 gives -24, then -3, which becomes 4, a Wednesday.
  // Remainder 0 is Saturday and is returned as 7, so the result stays in 1..7, as the index in
  // DayName requires.
  if (h < 0) h += 7;
  return h == 0 ? 7 : h;
}

std::string DayName(std::string_view text, const DateFormat& format) {
  // Tested first, because DayOfWeekOfText returns some weekday even for a blank date.
  if (IsBlankMdy(ToMdyDateText(text, format))) return std::string(10, ' ');
  const NameTable& table = DayTable(format.type);
  return Padded(table.names[static_cast<std::size_t>(DayOfWeekOfText(text, format) - 1)],
                table.width);
}

std::string MonthName(std::string_view text, const DateFormat& format) {
  const int month = MonthOfText(text, format);
  // The range test also guards the table index, since two characters can yield 0 or 13 to 99.
  if (IsBlankMdy(ToMdyDateText(text, format)) || month < 1 || month > 12) {
    return std::string(9, ' ');
  }
  const NameTable& table = MonthTable(format.type);
  return Padded(table.names[static_cast<std::size_t>(month - 1)], table.width);
}

int MonthOfText(std::string_view text, const DateFormat& format) {
  // Part returns a view into a temporary string that lives until the end of this statement; only
  // the int leaves it.
  return LeadingNumber(Part(ToMdyDateText(text, format), 0, 2));
}

int DayOfText(std::string_view text, const DateFormat& format) {
  return WholeNumber(Part(ToMdyDateText(text, format), 3, 2)).value_or(0);
}

int YearOfText(std::string_view text, const DateFormat& format) {
  const std::string mdy = ToMdyDateText(text, format);
  // No century is added: "02/29/24" in type 0 gives 24, whereas DayOfWeekOfText works with the
  // completed year.
  return WholeNumber(Part(mdy, 6, std::string::npos)).value_or(0);
}

bool IsValidDateText(std::string& text) { return IsValidDateText(text, CurrentDateFormat()); }
int DayOfWeekOfText(std::string_view text) { return DayOfWeekOfText(text, CurrentDateFormat()); }
std::string DayName(std::string_view text) { return DayName(text, CurrentDateFormat()); }
std::string MonthName(std::string_view text) { return MonthName(text, CurrentDateFormat()); }
int MonthOfText(std::string_view text) { return MonthOfText(text, CurrentDateFormat()); }
int DayOfText(std::string_view text) { return DayOfText(text, CurrentDateFormat()); }
int YearOfText(std::string_view text) { return YearOfText(text, CurrentDateFormat()); }

}  // namespace payquill
