// The check date texts: written month/day/year, read in the system's order.
#include "app/check_date.h"

#include <gtest/gtest.h>

#include <QDate>

#include "app/date_edit.h"

namespace payquill {
namespace {

TEST(CheckDateTest, WrittenWithTwoDigitsInTheTablesCenturyAndFourOutsideIt) {
  struct Case {
    QDate date;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {QDate(2024, 7, 4), '/', "07/04/24"},
      {QDate(2000, 1, 1), '-', "01-01-00"},
      {QDate(1999, 3, 15), '/', "03/15/1999"},
      {QDate(2100, 12, 31), '.', "12.31.2100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDateText(DateValueOf(c.date), c.separator, 2000), c.text);
  }
  EXPECT_EQ(CheckDateText(0, '/', 2000), "12/30/1899");  // no date: day 0
  EXPECT_EQ(CheckDateText(0, '/', 1800), "12/30/99");
}

TEST(CheckDateTest, ReadInTheOrderOfTheShortDateFormat) {
  const QDate today(2026, 12, 15);
  EXPECT_EQ(ShortDateOfText("03/15/99", "M/d/yy", '/', today), QDate(1999, 3, 15));
  EXPECT_EQ(ShortDateOfText("07/04/24", "MM/dd/yy", '/', today), QDate(2024, 7, 4));
  EXPECT_EQ(ShortDateOfText("15.03.1999", "dd.MM.yyyy", '.', today), QDate(1999, 3, 15));
  EXPECT_EQ(ShortDateOfText("99.03.15", "yy.MM.dd", '.', today), QDate(1999, 3, 15));
  EXPECT_EQ(ShortDateOfText("02/30/24", "MM/dd/yy", '/', today), std::nullopt);
  EXPECT_EQ(ShortDateOfText("  /  /  ", "MM/dd/yy", '/', today), std::nullopt);
  EXPECT_EQ(ShortDateOfText("03-15-99", "MM/dd/yy", '/', today), std::nullopt);
}

}  // namespace
}  // namespace payquill
