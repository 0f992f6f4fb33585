/*
 * Pins down how doubles become decimal text and how surplus decimals are cut off. Rounding works
 * on the shortest text that reads back as the same double, the exact form on the stored binary
 * value, and cutting goes toward zero. The last test repeats such calls under a German locale.
 */
#include "textutil/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "support/german_locale.h"

namespace payquill {
namespace {

TEST(DecimalTextTest, RoundedTextRoundsHalvesAwayFromZeroOnTheShortestForm) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {1.005, 2, "1.01"},
      {2.675, 2, "2.68"},
      {-1.005, 2, "-1.01"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.125, 2, "0.13"},
      {99.995, 2, "100.00"},
      {-0.004, 2, "0.00"},
      {-0.0, 1, "0.0"},
      {1234.56, 2, "1234.56"},
      {12.5, 4, "12.5000"},
      {0.0, 0, "0"},
      {1e21, 1, "1000000000000000000000.0"},
      {9.5, 0, "10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedDecimalText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
}

TEST(DecimalTextTest, CutKeepsValuesThatHaveNoMoreDecimals) {
  for (int cents = 0; cents < 100; ++cents) {
    const std::string text = "1234." + std::string(cents < 10 ? "0" : "") + std::to_string(cents);
    double amount = 0;
    std::from_chars(text.data(), text.data() + text.size(), amount);
    EXPECT_EQ(CutDecimals(amount, 2), amount) << text;
  }
  // 19.99 * 100 is 1998.9999999999998 in doubles, so cutting the plain product would give 19.98.
  EXPECT_EQ(CutDecimals(19.99, 2), 19.99);
  EXPECT_EQ(CutDecimals(2.567, 2), 2.56);
  EXPECT_EQ(CutDecimals(-2.567, 1), -2.5);
  EXPECT_EQ(CutDecimals(2.567, 0), 2);
  // A negative number of decimals acts like 0.
  EXPECT_EQ(CutDecimals(-2.567, -1), -2);
  EXPECT_TRUE(std::isinf(CutDecimals(INFINITY, 2)));
}

TEST(DecimalTextTest, ExactTextIsPrintfsInTheCLocale) {
  // The same 1.005 gives 1.01 in RoundedDecimalText, where its shortest digits form a true half.
  EXPECT_EQ(ExactFixedText(1.005, 2), "1.00");  // 1.00499999999999989...
  EXPECT_EQ(ExactFixedText(12.5, 2), "12.50");
  EXPECT_EQ(ExactFixedText(-3, 0), "-3");
  EXPECT_EQ(ShortestDecimalText(1234.56), "1234.56");
  EXPECT_EQ(ShortestDecimalText(-0.5), "-0.5");
  EXPECT_EQ(ShortestDecimalText(100), "100");
}

TEST(DecimalTextTest, TheProcessLocaleChangesNothing) {
  testing::GermanLocale german;
  PAYQUILL_REQUIRE_GERMAN_LOCALE(german);
  // With a decimal comma in force printf would write 12,50; the point must stay.
  EXPECT_EQ(RoundedDecimalText(12.5, 2), "12.50");
  EXPECT_EQ(ExactFixedText(12.5, 2), "12.50");
  EXPECT_EQ(ShortestDecimalText(0.25), "0.25");
  EXPECT_EQ(CutDecimals(12.345, 2), 12.34);
}

}  // namespace
}  // namespace payquill
