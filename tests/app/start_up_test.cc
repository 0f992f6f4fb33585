// What the program takes from the system at start-up: its name, and the date format and
// separators the table components work with.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>

namespace payquill {
namespace {

struct FormatCase {
  const char* locale;  // "C" for the C locale
  const char* format;
  char dateSeparator;
  char decimalSeparator;
};

TEST(SystemFormatsTest, DatesAreThreeNumbersWithTheirSeparator) {
  const FormatCase cases[] = {
      // The C locale names the month ("d MMM yyyy"): month/day/year in numbers instead.
      {"C", "MM/dd/yyyy", '/', '.'},     {"en_US", "M/d/yy", '/', '.'},
      {"de_DE", "dd.MM.yy", '.', ','},   {"en_GB", "dd/MM/yyyy", '/', '.'},
      {"en_CA", "yyyy-MM-dd", '-', '.'},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.locale);
    const QLocale locale = QString::fromLatin1(c.locale) == QStringLiteral("C")
                               ? QLocale::c()
                               : QLocale(QString::fromLatin1(c.locale));
    const TKsSystemFormats formats = SystemFormatsOf(locale);
    EXPECT_EQ(formats.shortDateFormat, c.format);
    EXPECT_EQ(formats.dateSeparator, c.dateSeparator);
    EXPECT_EQ(formats.decimalSeparator, c.decimalSeparator);
    EXPECT_EQ(NumericShortDateFormat(locale).toStdString(), c.format);
  }
}

TEST(NameApplicationTest, NamesTheProgramButGivesWindowTitlesNoSuffix) {
  const QString before = QCoreApplication::applicationName();
  NameApplication();
  EXPECT_EQ(QCoreApplication::applicationName(), "Payquill");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Payquill");
  // No display name of its own was set (the window system would append it to every window
  // title): the display name still follows the application name.
  QCoreApplication::setApplicationName(QStringLiteral("payquill-probe"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "payquill-probe");
  QCoreApplication::setApplicationName(before);
}

}  // namespace
}  // namespace payquill
