/*
 * Converts dates in both directions: a day number to text in a numbered table format, and text in
 * a system short-date format to a QDate. The two functions share no state and treat years
 * differently. Writing shortens a year only within the base century, while reading places a short
 * year relative to today.
 */
#include "app/check_date.h"

#include <QStringList>
#include <cmath>
#include <cstdio>

namespace payquill {

std::string CheckDateText(double value, int dateType, int centuryBase) {
  // floor drops the time of day: 45366.75 becomes day 45366, 15 Mar 2024, which type 1 with base
  // 2000 writes as "24.03.15".
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
  const bool sameCentury = date.year() / 100 == centuryBase / 100;
  char year[8];
  std::snprintf(year, sizeof year, "%0*d", sameCentury ? 2 : 4,
                sameCentury ? date.year() % 100 : date.year());
  char month[4];
  char day[4];
  std::snprintf(month, sizeof month, "%02d", date.month());
  std::snprintf(day, sizeof day, "%02d", date.day());
  const auto join = [](const char* a, char separator, const char* b, const char* c) {
    return std::string(a) + separator + b + separator + c;
  };
  switch (dateType) {
    case 0:
      return join(month, '/', day, year);
    case 1:
      return join(year, '.', month, day);
    case 2:
      return join(day, '/', month, year);
    case 3:
      return join(day, '-', month, year);
    default:
      return join(day, '.', month, year);
  }
}

std::optional<QDate> ShortDateOfText(std::string_view text, std::string_view shortDateFormat,
                                     char separator, const QDate& today) {
  // The order of day, month and year in the format.
  std::string order;
  // Only the first occurrence of each letter counts, in either case, so "dd.MM.yyyy" gives "dMy".
  // A format lacking one of the three falls back to month, day, year.
  for (const char c : shortDateFormat) {
    const char letter = c == 'D' ? 'd' : c == 'm' ? 'M' : c == 'Y' ? 'y' : c;
    if ((letter == 'd' || letter == 'M' || letter == 'y') &&
        order.find(letter) == std::string::npos) {
      order.push_back(letter);
    }
  }
  if (order.size() != 3) order = "Mdy";
  const QStringList parts = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))
                                .split(QLatin1Char(separator));
  if (parts.size() != 3) return std::nullopt;
  int day = 0;
  int month = 0;
  int year = 0;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int number = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    switch (order[static_cast<std::size_t>(i)]) {
      case 'd':
        day = number;
        break;
      case 'M':
        month = number;
        break;
      // `order` holds just d, M and y, so this branch is the year.
      default:
        year = number;
        if (parts[i].trimmed().size() <= 2) {
          // With today in 2025 the pivot is 1975 and 1900 is added first: "75" stays 1975, while
          // "74" gives 1974, below the pivot, and becomes 2074.
          const int pivot = today.year() - 50;
          year += pivot - pivot % 100;
          if (year < pivot) year += 100;
        }
        break;
    }
  }
  const QDate date(year, month, day);
  // Rejects numbers that form no calendar date, such as 31 February.
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace payquill
