/*
 * Tests small text routines against tables of inputs and expected results: trimming, counting,
 * padding, reading numbers and removing a keyword. The number readers take the decimal separator
 * as an argument and skip the other of point and comma as digit grouping. Text without a number
 * gives 0 or empty text, and values too large stop at the limit of their type.
 */
#include "textutil/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace payquill {
namespace {

TEST(TextHelpersTest, TrimRemovesBlanksAndControlBytesOnly) {
  EXPECT_EQ(TrimRightText("  ab c \t\r\n\x01 "), "  ab c");
  EXPECT_EQ(TrimLeftText(" \t\x1f ab c  "), "ab c  ");
  EXPECT_EQ(TrimRightText(""), "");
  EXPECT_EQ(TrimLeftText("   "), "");
  // Bytes above 127 (UTF-8, code page 437) are text, not blanks.
  EXPECT_EQ(TrimRightText("Gr\xC3\xBC\xC3\x9F"), "Gr\xC3\xBC\xC3\x9F");
  // Where char is signed, 0xA5 is negative, so a plain comparison with the blank would trim it.
  EXPECT_EQ(TrimLeftText("\xA5x"), "\xA5x");
}

TEST(TextHelpersTest, CountOccurrencesIsNonOverlapping) {
  struct Case {
    const char* sub;
    const char* text;
    int count;
  };
  const Case cases[] = {
      {",", "payee, C, 40, 0", 3},
      {"aa", "aaaa", 2},
      {"aa", "aaa", 1},
      {"", "abc", 0},
      {"a", "", 0},
      {"abc", "ab", 0},
      {"x", "xyxyx", 3},
      {"ab", "abab ab", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountOccurrences(c.sub, c.text), c.count) << c.sub << " in " << c.text;
  }
}

TEST(TextHelpersTest, TextToSmallInt) {
  struct Case {
    const char* text;
    char separator;
    int value;
  };
  // Blanks may stand between the sign and the digits, but a blank after a digit ends the number: "
  // + 40" gives 40, "12 34" gives 12.
  const Case cases[] = {
      {" +1,234 kg", '.', 1234}, {"70000", '.', 32767},
      {"-5x", '.', -5},          {"", '.', 0},
      {"   ", '.', 0},           {"-70000", '.', -32768},
      {"$12", '.', 12},          {"1.234", ',', 1234},
      {"1,5", ',', 1},           {"12 34", '.', 12},
      {"abc", '.', 0},           {"  + 40", '.', 40},
      {"10", '.', 10},           {"99999999999999999999", '.', 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToSmallInt(c.text, c.separator), c.value) << '"' << c.text << '"';
  }
}

TEST(TextHelpersTest, IntToTextPadsButNeverCuts) {
  EXPECT_EQ(IntToText(42, 5), "   42");
  EXPECT_EQ(IntToText(-42, 5), "  -42");
  EXPECT_EQ(IntToText(123456, 3), "123456");
  EXPECT_EQ(IntToText(0, 0), "0");
}

TEST(TextHelpersTest, CleanNumberText) {
  struct Case {
    const char* text;
    char separator;
    const char* clean;
  };
  // Several leading signs shrink to one: " - -.5" keeps a single minus, since two do not cancel
  // out, and gains a 0 before its point. A sign after a digit ends the number, so 12-3 becomes 12.
  const Case cases[] = {
      {" $ -1,234.50 USD", '.', "-1234.50"},
      {".5", '.', "0.5"},
      {"12.", '.', "12"},
      {"+ +12", '.', "12"},
      {" - -.5", '.', "-0.5"},
      {"-,5", ',', "-0.5"},
      {"1.234,56", ',', "1234.56"},
      {"1,234.56", '.', "1234.56"},
      {"12-3", '.', "12"},
      {"12 34", '.', "12"},
      {"abc", '.', ""},
      {"", '.', ""},
      {"$", '.', ""},
      {"1.2.3", '.', "1.2.3"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    CleanNumberText(text, c.separator);
    EXPECT_EQ(text, c.clean) << '"' << c.text << '"';
  }
}

TEST(TextHelpersTest, TextToRealAndTextToInteger) {
  struct Case {
    const char* text;
    char separator;
    double real;
    std::int32_t integer;
  };
  // The text 1.2.3 is read up to its second point, giving 1.2. The integer drops the fraction
  // toward zero, so -1234.75 gives -1234.
  const Case cases[] = {
      {"1234.5", '.', 1234.5, 1234},
      {"-1,234.75", '.', -1234.75, -1234},
      {"$ 12", '.', 12, 12},
      {"1.234,5", ',', 1234.5, 1234},
      {"", '.', 0, 0},
      {"-", '.', 0, 0},
      {"x", '.', 0, 0},
      {".25", '.', 0.25, 0},
      {"1.2.3", '.', 1.2, 1},
      {"99999999999", '.', 99999999999.0, 2147483647},
      {"-99999999999", '.', -99999999999.0, -2147483647 - 1},
  };
  // The tolerance scales with the expected value, so where 0 is expected the result must be
  // exactly 0.
  for (const auto& c : cases) {
    // The 6-byte real keeps 40 significant bits: a relative error below 2^-40.
    EXPECT_NEAR(TextToReal(c.text, c.separator), c.real, std::fabs(c.real) * 1e-12)
        << '"' << c.text << '"';
    EXPECT_EQ(TextToInteger(c.text, c.separator), c.integer) << '"' << c.text << '"';
  }
}

TEST(TextHelpersTest, TextToRealKeepsOnlyTheSixByteRealsPrecision) {
  // The 6-byte real holds 40 significant bits (1 + 39 fraction bits): 2^41 + 1 and 2^41 + 3
  // round to the nearest multiple of 2, 2^40 + 2 fits.
  EXPECT_EQ(TextToReal("2199023255553"), 2199023255552.0);
  // From 2^41 on, 40 bits leave steps of 4: 2^41 + 3 goes up to 2^41 + 4, while 2^41 + 1 above
  // goes down to 2^41.
  EXPECT_EQ(TextToReal("2199023255555"), 2199023255556.0);
  EXPECT_EQ(TextToReal("1099511627778"), 1099511627778.0);
  EXPECT_NEAR(TextToReal("0.1"), 0.1, 1e-12);
  // The tolerance above would also accept a full double; this line demands that precision really
  // is lost.
  EXPECT_NE(TextToReal("0.1"), 0.1);
  // Beyond the 6-byte real's range (about 2.9e-39 .. 1.7e38): 0 and the largest value.
  EXPECT_EQ(TextToReal("0.000000000000000000000000000000000000000001"), 0.0);
  const std::string huge(60, '9');
  EXPECT_GT(TextToReal(huge), 1.7e38);
  EXPECT_LT(TextToReal(huge), 1.71e38);
  EXPECT_EQ(TextToReal("-" + huge), -TextToReal(huge));
  EXPECT_EQ(TextToReal("-3.5"), -3.5);
}

TEST(TextHelpersTest, StripKeyword) {
  struct Case {
    const char* keyword;
    const char* text;
    bool stripped;
    const char* after;
  };
  // The blank that starts the keyword makes it match only behind another word and is removed with
  // it. A letter, digit, underscore, backslash or high byte right after it prevents the match, a
  // point does not. The search then goes on: in "NAME UNIQUE1 UNIQUE" only the second is taken
  // out. The text comes back trimmed and in capitals even when the result is false.
  const Case cases[] = {
      {" UNIQUE", "name unique", true, "NAME"},
      {" UNIQUE", "NAME UNIQUEKEY", false, "NAME UNIQUEKEY"},
      {" unique", "a UNIQUE b unique", true, "A B"},
      {" UNIQUE", "NAME UNIQUE1 UNIQUE", true, "NAME UNIQUE1"},
      {" UNIQUE", "X UNIQUE_Y", false, "X UNIQUE_Y"},
      {" UNIQUE", "X UNIQUE\\Y", false, "X UNIQUE\\Y"},
      {" UNIQUE", "X UNIQUE\xA5", false, "X UNIQUE\xA5"},
      {" UNIQUE", "X UNIQUE.NDX", true, "X.NDX"},
      {" EXCLUSIVE", "  checks exclusive  \r\n", true, "CHECKS"},
      {" UNIQUE", "  plain  ", false, "PLAIN"},
      {" UNIQUE", "", false, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(StripKeyword(c.keyword, text), c.stripped) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

}  // namespace
}  // namespace payquill
