#include "app/check_date.h"

#include <QStringList>
#include <cmath>
#include <cstdio>

namespace payquill {

std::string CheckDateText(double value, char separator, int centuryBase) {
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
  const bool sameCentury = date.year() / 100 == centuryBase / 100;
  char text[24];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%0*d", date.month(), separator, date.day(),
                separator, sameCentury ? 2 : 4, sameCentury ? date.year() % 100 : date.year());
  return text;
}

std::optional<QDate> ShortDateOfText(std::string_view text, std::string_view shortDateFormat,
                                     char separator, const QDate& today) {
  // The order of day, month and year in the format.
  std::string order;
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
      default:
        year = number;
        if (parts[i].trimmed().size() <= 2) {
          const int pivot = today.year() - 50;
          year += pivot - pivot % 100;
          if (year < pivot) year += 100;
        }
        break;
    }
  }
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace payquill
