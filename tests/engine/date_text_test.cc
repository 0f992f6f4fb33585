/*
 * Checks the conversions among three forms of a date: a day number, the eight-character stored
 * form yyyymmdd, and a text laid out by a DateFormat. Day number 0 stands for no date and shows as
 * blanks or as an empty picture. Most tests pass the format explicitly. Those on DateSettingsTest
 * go through the engine's shared date settings instead, and the fixture starts the engine anew
 * around each of them.
 */
#include "engine/date_text.h"

#include <gtest/gtest.h>

namespace payquill {
namespace {

// The century base is fixed at 2000, so two-digit years in these tests read as 20yy whatever the
// current date is.
constexpr DateFormat Fmt(int type, bool century) { return {type, century, 2000}; }

TEST(DateTextTest, DayNumbersOfFixedDates) {
  struct Case {
    int y, m, d;
    std::int32_t n;
  };
  // The table holds both ends of the supported range, 1721426 for 0001-01-01 and 5373484 for
  // 9999-12-31. 1600-03-01 follows a leap day in a century year that 400 divides.
  const Case cases[] = {
      {1, 1, 1, 1721426},      {2000, 1, 1, 2451545}, {9999, 12, 31, 5373484},
      {1999, 12, 31, 2451544}, {1970, 1, 1, 2440588}, {1899, 12, 30, 2415019},
      {2024, 7, 4, 2460496},   {1600, 3, 1, 2305508},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumberFromDate(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
    const auto back = DateFromDayNumber(c.n);
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, (CivilDate{c.y, c.m, c.d}));
  }
}

TEST(DateTextTest, DayNumberAndDateAgreeOnEveryDayOfFourCenturies) {
  // n starts at the first day and goes up by one with each day of the innermost loop, so a gap or
  // a repeated number at any month or year end fails at once. The 400 years make up one full cycle
  // of the leap year rule.
  std::int32_t n = DayNumberFromDate(1600, 1, 1);
  for (int y = 1600; y < 2000; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(y, m); ++d, ++n) {
        ASSERT_EQ(DayNumberFromDate(y, m, d), n);
        ASSERT_EQ(*DateFromDayNumber(n), (CivilDate{y, m, d}));
      }
    }
  }
}

// An impossible date gives 0 instead of an error, so callers can test the result against 0. The
// difference of 2 between February 28 and March 1, 2000 shows the leap day being counted.
TEST(DateTextTest, LeapYearsAndValidity) {
  EXPECT_NE(DayNumberFromDate(2000, 2, 29), 0);
  EXPECT_EQ(DayNumberFromDate(1900, 2, 29), 0);
  EXPECT_NE(DayNumberFromDate(2004, 2, 29), 0);
  EXPECT_EQ(DayNumberFromDate(2023, 2, 29), 0);
  EXPECT_EQ(DayNumberFromDate(2024, 13, 1), 0);
  EXPECT_EQ(DayNumberFromDate(2024, 4, 31), 0);
  EXPECT_EQ(DayNumberFromDate(2024, 1, 0), 0);
  EXPECT_EQ(DayNumberFromDate(-1, 1, 1), 0);
  EXPECT_EQ(DayNumberFromDate(2000, 1, 1) - DayNumberFromDate(1999, 12, 31), 1);
  EXPECT_EQ(DayNumberFromDate(2000, 3, 1) - DayNumberFromDate(2000, 2, 28), 2);
  // 1721425 is the day before 0001-01-01, the first number below the range.
  EXPECT_FALSE(DateFromDayNumber(1721425).has_value());
  EXPECT_FALSE(DateFromDayNumber(0).has_value());
}

TEST(DateTextTest, StoredDates) {
  EXPECT_EQ(StoredDateToDayNumber("20240704"), 2460496);
  EXPECT_EQ(StoredDateToDayNumber("        "), 0);
  EXPECT_EQ(StoredDateToDayNumber("19000229"), 0);
  // A blank inside the digits or a missing eighth character makes the whole stored date invalid;
  // nothing is read in part.
  EXPECT_EQ(StoredDateToDayNumber("2024 704"), 0);
  EXPECT_EQ(StoredDateToDayNumber("2024070"), 0);
  EXPECT_EQ(DayNumberToStoredDate(2460496), "20240704");
  EXPECT_EQ(DayNumberToStoredDate(1721426), "00010101");
  EXPECT_EQ(DayNumberToStoredDate(1721425), "        ");
  EXPECT_EQ(DayNumberToStoredDate(0), "        ");
  // The two ends of the range behave differently: numbers below 1721426 become eight blanks, while
  // numbers past 5373484 are held at 99991231.
  EXPECT_EQ(DayNumberToStoredDate(-5), "        ");
  EXPECT_EQ(DayNumberToStoredDate(6000000), "99991231");
}

TEST(DateTextTest, DayNumberToTextInEveryFormat) {
  const std::int32_t july4 = DayNumberFromDate(2024, 7, 4);
  struct Case {
    int type;
    bool century;
    const char* text;
  };
  // Type 1 puts the year first, type 0 the month, and the others shown here the day. The century
  // flag changes the year between two and four digits and leaves the order and separator alone.
  const Case cases[] = {
      {0, false, "07/04/24"},  {0, true, "07/04/2024"}, {1, false, "24.07.04"},
      {1, true, "2024.07.04"}, {2, false, "04/07/24"},  {2, true, "04/07/2024"},
      {3, false, "04-07-24"},  {3, true, "04-07-2024"}, {4, false, "04.07.24"},
      {5, true, "04.07.2024"}, {6, false, "04.07.24"},  {7, false, "04.07.24"},
      {8, true, "04.07.2024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumberToDateText(july4, Fmt(c.type, c.century)), c.text) << c.type;
  }
  EXPECT_EQ(DayNumberToDateText(DayNumberFromDate(5, 1, 2), Fmt(0, true)), "01/02/0005");
  // Without the century the text loses information: 1905 shows as 05, which would read back as
  // 2005 under this base.
  EXPECT_EQ(DayNumberToDateText(DayNumberFromDate(1905, 1, 2), Fmt(0, false)), "01/02/05");
  EXPECT_EQ(DayNumberToDateText(9000000, Fmt(0, true)), "12/31/9999");
}

TEST(DateTextTest, BlankPictures) {
  struct Case {
    int type;
    const char* off;
    const char* on;
  };
  // The century flag widens the blank year by two, at the front in type 1 and at the end in the
  // other types.
  const Case cases[] = {
      {0, "  /  /  ", "  /  /    "}, {1, "  .  .  ", "    .  .  "}, {2, "  /  /  ", "  /  /    "},
      {3, "  -  -  ", "  -  -    "}, {4, "  .  .  ", "  .  .    "}, {5, "  .  .  ", "  .  .    "},
      {6, "  .  .  ", "  .  .    "}, {7, "  .  .  ", "  .  .    "}, {8, "  .  .  ", "  .  .    "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlankDatePicture(Fmt(c.type, false)), c.off) << c.type;
    EXPECT_EQ(BlankDatePicture(Fmt(c.type, true)), c.on) << c.type;
    EXPECT_EQ(DayNumberToDateText(0, Fmt(c.type, false)), c.off);
    EXPECT_EQ(DayNumberToDateText(1721425, Fmt(c.type, true)), c.on);
  }
}

TEST(DateTextTest, TextToDayNumber) {
  const std::int32_t july4 = DayNumberFromDate(2024, 7, 4);
  struct Case {
    const char* text;
    int type;
    std::int32_t n;
  };
  // Reading is more lenient than writing: separators need not match the type, single digits pass,
  // and four-digit years are taken although the century is off. One or two year digits get the
  // century base, so 1/1/1 is 2001, while three are taken as they stand, so 1/1/999 is the year
  // 999. In the padded case the first ten characters end after the 2 of 24, which gives 2002.
  const Case cases[] = {
      {"7/4/24", 0, july4},
      {"07-04-2024", 0, july4},
      {"07.04.24", 0, july4},
      {"7 / 4 / 24", 0, july4},
      {" 7 / 4 / 24 ", 0, DayNumberFromDate(2002, 7, 4)},  // only 10 characters count
      {"2024.07.04", 1, july4},
      {"24.7.4", 1, july4},
      {"04/07/2024", 2, july4},
      {"04-07-24", 3, july4},
      {"4.7.24", 5, july4},
      {"04.07.24", 8, july4},
      {"  /  /  ", 0, 0},
      {"  .  .    ", 5, 0},
      {"20240704", 0, 0},
      {"", 0, 0},
      {"02/30/24", 0, 0},
      {"02/29/1900", 0, 0},
      {"02/29/00", 0, DayNumberFromDate(2000, 2, 29)},
      {"1/1/1", 0, DayNumberFromDate(2001, 1, 1)},
      {"1/1/999", 0, DayNumberFromDate(999, 1, 1)},
      {"ab/cd/ef", 0, 0},
      {"12/31/99", 0, DayNumberFromDate(2099, 12, 31)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTextToDayNumber(c.text, Fmt(c.type, false)), c.n) << c.text;
  }
  // The explicit length of 16 keeps the bytes after the NUL in the view; built from the bare
  // literal, it would already end at the NUL and the check would prove nothing.
  EXPECT_EQ(DateTextToDayNumber(std::string_view("07/04/24\0garbage", 16), Fmt(0, false)), july4)
      << "the text ends at a NUL";
  // The century digits come from the century base, not from the current date.
  EXPECT_EQ(DateTextToDayNumber("7/4/24", DateFormat{0, false, 1900}),
            DayNumberFromDate(1924, 7, 4));
}

TEST(DateTextTest, TextRoundTripsThroughDayNumbers) {
  for (int type = 0; type <= 8; ++type) {
    for (bool century : {false, true}) {
      // Both dates lie in the century of the base, 2000, since a two-digit year could not bring
      // back a date from another century.
      for (std::int32_t n : {DayNumberFromDate(2000, 2, 29), DayNumberFromDate(2031, 12, 1)}) {
        const DateFormat f = Fmt(type, century);
        EXPECT_EQ(DateTextToDayNumber(DayNumberToDateText(n, f), f), n) << type << century;
      }
    }
  }
}

// These conversions move digits between fixed positions and do not go through a day number, which
// is why 02/30/24 becomes 20240230 here while DateTextToDayNumber gives 0 for it. A two-digit year
// still takes the century of the base: 31/12/99 becomes 20991231.
TEST(DateTextTest, StoredDateAndFieldTextByPositions) {
  EXPECT_EQ(StoredDateToDateText("20240704", Fmt(0, false)), "07/04/24");
  EXPECT_EQ(StoredDateToDateText("20240704", Fmt(1, true)), "2024.07.04");
  EXPECT_EQ(StoredDateToDateText("20240704", Fmt(3, true)), "04-07-2024");
  EXPECT_EQ(StoredDateToDateText("        ", Fmt(0, false)), "  /  /  ");
  EXPECT_EQ(StoredDateToDateText("", Fmt(2, true)), "  /  /    ");

  EXPECT_EQ(DateTextToStoredDate("07/04/24", Fmt(0, false)), "20240704");
  EXPECT_EQ(DateTextToStoredDate("07/04/2024", Fmt(0, true)), "20240704");
  EXPECT_EQ(DateTextToStoredDate("2024.07.04", Fmt(1, true)), "20240704");
  EXPECT_EQ(DateTextToStoredDate("24.07.04", Fmt(1, false)), "20240704");
  EXPECT_EQ(DateTextToStoredDate("31/12/99", Fmt(2, false)), "20991231");
  EXPECT_EQ(DateTextToStoredDate("04.07.1999", Fmt(5, true)), "19990704");
  EXPECT_EQ(DateTextToStoredDate("02/30/24", Fmt(0, false)), "20240230") << "no calendar check";
  // Blank pictures are recognised whatever their separator or width, not just the one that fits
  // the format passed in.
  for (const char* blank : {"", "        ", "          ", "  /  /  ", "  /  /    ", "  -  -  ",
                            "  -  -    ", "  .  .  ", "  .  .    "}) {
    EXPECT_EQ(DateTextToStoredDate(blank, Fmt(0, false)), "        ") << '"' << blank << '"';
  }
  EXPECT_EQ(DateTextToStoredDate("7", Fmt(0, false)).size(), 8u) << "short text stays 8 chars";
}

// The settings belong to the engine and not to the fixture, so StartEngine runs before and after
// each test to keep one test's date type and century from reaching the next.
class DateSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { StartEngine(); }
  void TearDown() override { StartEngine(); }
};

TEST_F(DateSettingsTest, SetDateFormatSetsTheShortFormatAndSeparator) {
  struct Case {
    int type;
    bool century;
    int expectType;
    const char* format;
    char sep;
  };
  // Types run from 0 to 8; the last two cases show that a value on either side, 9 or -1, falls
  // back to type 0.
  const Case cases[] = {
      {0, false, 0, "MM/dd/yy", '/'},  {1, false, 1, "yy.MM.dd", '.'},
      {2, true, 2, "dd/MM/yyyy", '/'}, {3, false, 3, "dd-MM-yy", '-'},
      {4, false, 4, "dd.MM.yy", '.'},  {8, true, 8, "dd.MM.yyyy", '.'},
      {9, false, 0, "MM/dd/yy", '/'},  {-1, false, 0, "MM/dd/yy", '/'},
  };
  for (const auto& c : cases) {
    SetCenturyOn(c.century);
    SetDateFormat(c.type);
    EXPECT_EQ(DateType(), c.expectType);
    EXPECT_EQ(ShortDateFormat(), c.format);
    EXPECT_EQ(DateSeparator(), c.sep);
  }
  // Here the type is set before the century, the reverse of the loop above; both orders must lead
  // to the same combined format.
  SetDateFormat(2);
  SetCenturyOn(true);
  EXPECT_EQ(DayNumberToDateText(DayNumberFromDate(2024, 7, 4)), "04/07/2024");
  SetDateFormat(1);
  SetCenturyOn(false);
  EXPECT_EQ(DayNumberToDateText(DayNumberFromDate(2024, 7, 4)), "24.07.04");
  EXPECT_EQ(BlankDatePicture(), "  .  .  ");
}

TEST_F(DateSettingsTest, CenturyBaseIsTheCenturyOfToday) {
  EXPECT_EQ(CenturyBase() % 100, 0);
  EXPECT_GE(CenturyBase(), 2000);
  SetDateFormat(0);
  // The expected year is built from CenturyBase() because the base follows today's date; a literal
  // 2024 would fail in another century.
  EXPECT_EQ(DateTextToDayNumber("7/4/24"), DayNumberFromDate(CenturyBase() + 24, 7, 4));
}

TEST(LanguageTypeTest, FromLanguageIds) {
  struct Case {
    std::uint16_t langId;
    int type;
  };
  // The low ten bits of a language id name the language and the bits above them the regional
  // variant. 0x0407 and 0x0807 share language 0x07 and both give 5, but for 0x09 the variant
  // decides: 0x0409 gives 0 and 0x0809 gives 2. Ids without a type of their own, such as 0x0413,
  // give 0.
  const Case cases[] = {
      {0x0407, 5}, {0x0807, 5}, {0x0409, 0}, {0x0809, 2}, {0x0C09, 2}, {0x040A, 6}, {0x0C0A, 6},
      {0x040C, 4}, {0x0C0C, 7}, {0x080C, 4}, {0x0410, 3}, {0x0419, 8}, {0x0413, 0}, {0x0400, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageTypeFromLangId(c.langId), c.type) << c.langId;
}

TEST_F(DateSettingsTest, SeparatorsFollowTheLanguageType) {
  struct Case {
    int type;
    char decimal;
    char thousands;
  };
  for (const Case& c : {Case{0, '.', ','}, Case{2, '.', ','}, Case{3, ',', '.'}, Case{5, ',', '.'},
                        Case{6, ',', '.'}, Case{7, '.', ','}, Case{8, '.', ' '}}) {
    // Written straight into the engine state, so the separators are tested against the language
    // type alone, without a call to SetDateFormat.
    TheEngine().dates.languageType = c.type;
    EXPECT_EQ(DecimalSeparator(), c.decimal) << c.type;
    EXPECT_EQ(ThousandsSeparator(), c.thousands) << c.type;
  }
}

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

// Found by fuzzing: a five-digit year is a valid date whose day number lies beyond
// 9999-12-31; showing it clamps to that date instead of printing five digits.
TEST(DateTextTest, FiveDigitYearsAreValidButShowAsTheLastDate) {
  // The text is exactly ten characters long, the most that are read. With a two-digit month,
  // 04-07-22024 would be cut to 04-07-2202 and give the year 2202, well inside the range.
  const std::int32_t n = DateTextToDayNumber("04-7-22024", DateFormat{3, false, 2000});
  EXPECT_GT(n, kLastDayNumber);
  EXPECT_EQ(DayNumberToDateText(n, DateFormat{3, true, 2000}), "31-12-9999");
  EXPECT_EQ(DayNumberToStoredDate(n), "99991231");
}

}  // namespace
}  // namespace payquill
