/*
 * Checks date texts against the calendar: whether they are valid, which weekday they fall on,
 * their day, month and year, and the padded names of day and month. Most tests pass an explicit
 * DateFormat, so they depend on no engine state. The last one uses the overloads without a format,
 * which take the date type and century from the shared engine settings. Day numbers serve as an
 * independent measure for the weekday computation.
 */
#include "engine/calendar.h"

#include <gtest/gtest.h>

namespace payquill {
namespace {

constexpr DateFormat Fmt(int type, bool century, int centuryBase = 2000) {
  return {type, century, centuryBase};
}

// 1900 and 2000 separate the century rules: a year divisible by 100 is a leap year only if 400
// divides it too.
TEST(CalendarTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(1999));
}

TEST(CalendarTest, ValidityOfDateTexts) {
  struct Case {
    const char* text;
    int type;
    bool century;
    int centuryBase;
    bool valid;
  };
  // The same text can change validity with the century base: 02/29/00 is valid with base 2000, a
  // leap year, but not with 1900. 2/29/96 fails for its missing digit alone, as 02/29/96 passes
  // with the same base.
  const Case cases[] = {
      {"02/29/1996", 0, true, 2000, true},  {"02/29/2000", 0, true, 2000, true},
      {"02/29/1900", 0, true, 2000, false}, {"02/29/1999", 0, true, 2000, false},
      {"04/31/1999", 0, true, 2000, false}, {"12/31/1999", 0, true, 2000, true},
      {"2/29/96", 0, false, 1900, false},   {"02/29/96", 0, false, 1900, true},
      {"02/29/00", 0, false, 2000, true},   {"02/29/00", 0, false, 1900, false},
      {"13/01/1999", 0, true, 2000, false}, {"00/10/1999", 0, true, 2000, false},
      {"06/31/1999", 0, true, 2000, false}, {"1a/01/1999", 0, true, 2000, false},
      {"", 0, false, 2000, false},          {"29.02.1996", 5, true, 2000, true},
      {"29.02.1999", 5, true, 2000, false}, {"96.02.29", 1, false, 1900, true},
      {"31-04-99", 3, false, 1900, false},  {"30-04-99", 3, false, 1900, true},
  };
  for (const auto& c : cases) {
    // IsValidDateText may write the trimmed text back into its argument, so it works on a copy and
    // c.text stays available for comparison.
    std::string text = c.text;
    EXPECT_EQ(IsValidDateText(text, Fmt(c.type, c.century, c.centuryBase)), c.valid)
        << c.text << " type " << c.type;
    if (!c.valid) {
      EXPECT_EQ(text, c.text) << "an invalid text is left unchanged";
    }
  }
}

TEST(CalendarTest, ValidTextIsTrimmedAndStoredBack) {
  std::string text = " \t12/31/1999 \r\n";
  ASSERT_TRUE(IsValidDateText(text, Fmt(0, true)));
  EXPECT_EQ(text, "12/31/1999");
}

TEST(CalendarTest, BlankDateIsValidUnderEveryFormat) {
  for (int type = 0; type <= 8; ++type) {
    for (bool century : {false, true}) {
      const DateFormat f = Fmt(type, century);
      std::string text = BlankDatePicture(f);
      EXPECT_TRUE(IsValidDateText(text, f)) << type << century;
      // A blank date gives 10 blanks for the day and 9 for the month under every type, even where
      // real names have another width, such as the 9 of English day names.
      EXPECT_EQ(DayName(BlankDatePicture(f), f), std::string(10, ' '));
      EXPECT_EQ(MonthName(BlankDatePicture(f), f), std::string(9, ' '));
    }
  }
}

// Weekdays count from 1 for Sunday to 7 for Saturday, so Saturday 2000-01-01 gives 7 and Monday
// 1999-03-15 gives 2.
TEST(CalendarTest, DayOfWeek) {
  const DateFormat us = Fmt(0, true);
  EXPECT_EQ(DayOfWeekOfText("01/01/2000", us), 7);
  EXPECT_EQ(DayOfWeekOfText("03/15/1999", us), 2);
  EXPECT_EQ(DayOfWeekOfText("12/31/1999", us), 6);
  EXPECT_EQ(DayOfWeekOfText("05/17/1998", us), 1);
  EXPECT_EQ(DayOfWeekOfText("02/29/2000", us), 3);
  EXPECT_EQ(DayOfWeekOfText("07/04/2024", us), 5);
  // A two-digit year takes the century of the century base.
  EXPECT_EQ(DayOfWeekOfText("01/01/00", Fmt(0, false, 2000)), 7);
  EXPECT_EQ(DayOfWeekOfText("01/01/00", Fmt(0, false, 1900)), 2);  // 1900-01-01, Monday
  // Other orders.
  EXPECT_EQ(DayOfWeekOfText("15.03.1999", Fmt(5, true)), 2);
  EXPECT_EQ(DayOfWeekOfText("1999.03.15", Fmt(1, true)), 2);
}

TEST(CalendarTest, DayOfWeekAgreesWithDayNumbersOverFourCenturies) {
  const DateFormat us = Fmt(0, true);
  // The step of 13 shares no factor with 7, so the loop meets all weekdays while testing only a
  // thirteenth of the days. For 2000-01-01, n is 2451545, (n + 1) % 7 is 6, and the expected
  // weekday is 7.
  for (std::int32_t n = DayNumberFromDate(1700, 1, 1); n < DayNumberFromDate(2100, 1, 1);
       n += 13) {
    const std::string text = DayNumberToDateText(n, us);
    // Julian day numbers: (n + 1) mod 7 is 0 on Sunday.
    ASSERT_EQ(DayOfWeekOfText(text, us), (n + 1) % 7 + 1) << text;
  }
}

// Names are padded to a width that depends on the language: day names take 9 characters in type 0
// but 10 in type 5, where Donnerstag fills them. The width counts letters, so Août gets five
// blanks just as a plain four-letter name would.
TEST(CalendarTest, NamesByLanguage) {
  EXPECT_EQ(DayName("05/17/1998", Fmt(0, true)), "Sunday   ");
  EXPECT_EQ(MonthName("05/17/1998", Fmt(0, true)), "May      ");
  EXPECT_EQ(DayName("17.05.1998", Fmt(5, true)), "Sonntag   ");
  EXPECT_EQ(MonthName("17.05.1998", Fmt(5, true)), "Mai      ");
  EXPECT_EQ(DayName("03/15/99", Fmt(0, false, 1900)), "Monday   ");
  EXPECT_EQ(DayName("12/29/1999", Fmt(0, true)), "Wednesday");
  EXPECT_EQ(DayName("30.12.1999", Fmt(5, true)), "Donnerstag");
  EXPECT_EQ(DayName("15-03-1999", Fmt(3, true)), "Lunedi   ");
  EXPECT_EQ(DayName("15.03.1999", Fmt(4, true)), "Lundi   ");
  EXPECT_EQ(MonthName("15.08.1999", Fmt(7, true)), "Août     ");
  EXPECT_EQ(MonthName("15.09.1999", Fmt(6, true)), "Septiembre");
  EXPECT_EQ(DayName("15.03.1999", Fmt(8, true)), "Понедельник");
  EXPECT_EQ(MonthName("15.05.1999", Fmt(8, true)), "Май     ");
  EXPECT_EQ(MonthName("15.03.1999", Fmt(5, true)), "März     ");
}

TEST(CalendarTest, PartsOfText) {
  const DateFormat us = Fmt(0, true);
  EXPECT_EQ(MonthOfText("03/15/1999", us), 3);
  EXPECT_EQ(DayOfText("03/15/1999", us), 15);
  EXPECT_EQ(YearOfText("03/15/1999", us), 1999);
  // The year is returned as written: 99 gets no century added.
  EXPECT_EQ(YearOfText("03/15/99", Fmt(0, false)), 99);
  EXPECT_EQ(MonthOfText("3x/15/1999", us), 3);  // the digits read so far
  // Unlike the month above, a day or year with a bad character gives 0 and drops the digits
  // already read.
  EXPECT_EQ(DayOfText("03/1x/1999", us), 0);
  EXPECT_EQ(YearOfText("03/15/19x9", us), 0);
  EXPECT_EQ(MonthOfText("15.03.1999", Fmt(5, true)), 3);
  EXPECT_EQ(DayOfText("1999.03.15", Fmt(1, true)), 15);
  EXPECT_EQ(YearOfText("15-03-1999", Fmt(3, true)), 1999);
}

TEST(CalendarTest, EngineSettingFormsFollowDateType) {
  // The date type and century set below live in the engine and outlast this test, hence the
  // StartEngine calls at both ends. The checks between them are EXPECTs, which do not return
  // early, so the last call is reached after a failed check too.
  StartEngine();
  SetDateFormat(5);
  SetCenturyOn(true);
  EXPECT_EQ(DayName("17.05.1998"), "Sonntag   ");
  std::string text = "29.02.1996";
  EXPECT_TRUE(IsValidDateText(text));
  EXPECT_EQ(MonthOfText("17.05.1998"), 5);
  EXPECT_EQ(YearOfText("17.05.1998"), 1998);
  StartEngine();
}

}  // namespace
}  // namespace payquill
