// The check date texts: written and read in the order of the table's date format.
#include "app/check_date.h"

#include <gtest/gtest.h>

#include <QDate>

#include "app/date_edit.h"

namespace payquill {
namespace {

TEST(CheckDateTest, WrittenInTheTablesOrderWithTwoDigitsInItsCenturyAndFourOutsideIt) {
  struct Case {
    QDate date;
    // Picks both the order and the separator; 4 and 5 both give day.month.year with dots.
    int dateType;
    const char* text;
  };
  // The third argument below, 2000, starts the century 2000 to 2099: 2024 shortens to 24, while
  // 1999 and 2100 on either side keep four digits.
  const Case cases[] = {
      {QDate(2024, 7, 4), 0, "07/04/24"},   {QDate(1999, 3, 15), 0, "03/15/1999"},
      {QDate(2024, 7, 4), 1, "24.07.04"},   {QDate(2100, 12, 31), 1, "2100.12.31"},
      {QDate(2024, 7, 4), 2, "04/07/24"},   {QDate(2000, 1, 1), 3, "01-01-00"},
      {QDate(2026, 4, 3), 5, "03.04.26"},   {QDate(1999, 3, 15), 5, "15.03.1999"},
      {QDate(2026, 12, 15), 4, "15.12.26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDateText(DateValueOf(c.date), c.dateType, 2000), c.text) << c.dateType;
  }
  EXPECT_EQ(CheckDateText(0, 0, 2000), "12/30/1899");  // no date: day 0
  // With the century starting at 1800, the same day's 1899 falls inside it and shortens to 99.
  EXPECT_EQ(CheckDateText(0, 0, 1800), "12/30/99");
  EXPECT_EQ(CheckDateText(0, 2, 2000), "30/12/1899");
}

TEST(CheckDateTest, ReadInTheOrderOfTheShortDateFormat) {
  // A fixed day, so the century given to a two-digit year can't depend on when the test runs.
  const QDate today(2026, 12, 15);
  // Single-letter M and d still accept zero-padded input; 99 becomes 1999, not 2099.
  EXPECT_EQ(ShortDateOfText("03/15/99", "M/d/yy", '/', today), QDate(1999, 3, 15));
  EXPECT_EQ(ShortDateOfText("07/04/24", "MM/dd/yy", '/', today), QDate(2024, 7, 4));
  EXPECT_EQ(ShortDateOfText("15.03.1999", "dd.MM.yyyy", '.', today), QDate(1999, 3, 15));
  EXPECT_EQ(ShortDateOfText("99.03.15", "yy.MM.dd", '.', today), QDate(1999, 3, 15));
  // An impossible day is refused, not rolled over into March.
  EXPECT_EQ(ShortDateOfText("02/30/24", "MM/dd/yy", '/', today), std::nullopt);
  EXPECT_EQ(ShortDateOfText("  /  /  ", "MM/dd/yy", '/', today), std::nullopt);
  // The separator must match the one passed in.
  EXPECT_EQ(ShortDateOfText("03-15-99", "MM/dd/yy", '/', today), std::nullopt);
}

}  // namespace
}  // namespace payquill
