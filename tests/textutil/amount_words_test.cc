/*
 * Checks how money amounts are spelled out in English and German and how the language is picked
 * from a number. Tables of amounts with their expected words pin down single cases, and a separate
 * list holds amounts that give empty text. The last test has no expected words: it runs many
 * amounts through the English wording and looks only at its form, meaning the blanks and the cents
 * at the end.
 */
#include "textutil/amount_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace payquill {
namespace {

struct WordsCase {
  double amount;
  const char* words;
};

// Cents are rounded before the words are chosen, so 0.995 becomes One and 99.999 carries over into
// One Hundred, while 0.994 stays at ZERO.
TEST(AmountToWordsTest, EnglishExamplesAndEdges) {
  const WordsCase cases[] = {
      {5.00, "Five and NO/100"},
      {1234.50, "One Thousand Two Hundred Thirty-Four and 50/100"},
      {1234.5, "One Thousand Two Hundred Thirty-Four and 50/100"},
      {1000000.00, "One Million and NO/100"},
      {2000501.07, "Two Million Five Hundred One and 07/100"},
      {110.00, "One Hundred Ten and NO/100"},
      {40.10, "Forty and 10/100"},
      {0.00, "ZERO  and NO/100"},
      {0.50, "ZERO  and 50/100"},
      {0.99, "ZERO  and 99/100"},
      {1000.00, "One Thousand and NO/100"},
      {15.00, "Fifteen and NO/100"},
      {20.00, "Twenty and NO/100"},
      {99.99, "Ninety-Nine and 99/100"},
      {9999999.99,
       "Nine Million Nine Hundred Ninety-Nine Thousand Nine Hundred Ninety-Nine and 99/100"},
      {1000001.00, "One Million One and NO/100"},
      {100.00, "One Hundred and NO/100"},
      {1005.00, "One Thousand Five and NO/100"},
      {10.00, "Ten and NO/100"},
      {1.00, "One and NO/100"},
      {2000000000.00, "Two Billion and NO/100"},
      {999999999999.99,
       "Nine Hundred Ninety-Nine Billion Nine Hundred Ninety-Nine Million Nine Hundred "
       "Ninety-Nine Thousand Nine Hundred Ninety-Nine and 99/100"},
      // Rounded to cents on the decimal digits: 1.005 is stored just below 1.005.
      {1.005, "One and 01/100"},
      {0.994, "ZERO  and 99/100"},
      {0.995, "One and NO/100"},
      {99.999, "One Hundred and NO/100"},
      {-0.0, "ZERO  and NO/100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountToWords(c.amount, WordsLanguage::kEnglish), c.words) << c.amount;
  }
}

// A final 1 takes the form Eine, as in Eintausendeine for 1001, but 21 keeps Einundzwanzig. The
// million word is singular when its group ends in 01: 101 gives Einhunderteinemillion, 21 gives
// Einundzwanzigmillionen.
TEST(AmountToWordsTest, GermanExamplesAndSingularGroups) {
  const WordsCase cases[] = {
      {1234.50, "Eintausendzweihundertvierunddreißig DM und 50 Pf"},
      {1.00, "Eine DM und keine Pf"},
      {21.00, "Einundzwanzig DM und keine Pf"},
      {0.00, "NULL DM und keine Pf"},
      {0.07, "NULL DM und 07 Pf"},
      {1000.00, "Eintausend DM und keine Pf"},
      {1001.00, "Eintausendeine DM und keine Pf"},
      {30.00, "Dreißig DM und keine Pf"},
      {15.25, "Fünfzehn DM und 25 Pf"},
      {1000000.00, "Einemillion DM und keine Pf"},
      {2000000.00, "Zweimillionen DM und keine Pf"},
      {101000000.00, "Einhunderteinemillion DM und keine Pf"},
      {21000000.00, "Einundzwanzigmillionen DM und keine Pf"},
      {1000000000.00, "Einemilliarde DM und keine Pf"},
      {1001000000.00, "Einemilliardeeinemillion DM und keine Pf"},
      {5000000000.00, "Fünfmilliarden DM und keine Pf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountToWords(c.amount, WordsLanguage::kGerman), c.words) << c.amount;
  }
}

TEST(AmountToWordsTest, AmountsWithoutWordsGiveEmptyText) {
  // The limit applies after rounding: 999999999999.995 rounds up to 10^12, one cent past the
  // largest amount with words. One cent below zero is already refused, while -0.0 counts as zero
  // in the English table.
  for (double amount :
       {-0.01, -5.0, 1e12, 999999999999.995, 1e300, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(AmountToWords(amount, WordsLanguage::kEnglish), "") << amount;
    EXPECT_EQ(AmountToWords(amount, WordsLanguage::kGerman), "") << amount;
  }
}

TEST(AmountToWordsTest, LanguageComesFromPrimaryLanguageOrEngineSetting) {
  // The low ten bits of a language id are the primary language: 0x0407 and 0x0C07 both leave 7,
  // German. 0x040C, French, gets the English words.
  EXPECT_EQ(WordsLanguageForLangId(0x0407), WordsLanguage::kGerman);
  EXPECT_EQ(WordsLanguageForLangId(0x0C07), WordsLanguage::kGerman);  // Austrian German
  EXPECT_EQ(WordsLanguageForLangId(0x0409), WordsLanguage::kEnglish);
  EXPECT_EQ(WordsLanguageForLangId(0x040C), WordsLanguage::kEnglish);
  EXPECT_EQ(WordsLanguageForLanguageType(5), WordsLanguage::kGerman);
  EXPECT_EQ(WordsLanguageForLanguageType(0), WordsLanguage::kEnglish);
}

// Over amounts from 0.00 to 9999999.99 the English words are well formed: no blank at either
// end and never two in a row, except the zero amounts' fixed "ZERO  and".
TEST(AmountToWordsTest, EnglishWordsAreEvenlySpacedOverTheWholeRange) {
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<long long> cents(0, 999999999);
  std::vector<long long> amounts = {0, 1, 99, 100, 999999999};
  // 7 and 100 share no factor, so the steps pass through each cents value from 00 to 99 while the
  // whole amounts climb to 1999.
  for (long long c = 0; c < 200000; c += 7) amounts.push_back(c);  // every small shape
  for (int i = 0; i < 200000; ++i) amounts.push_back(cents(random));
  for (long long c : amounts) {
    // The quotient is the double nearest to the two-digit decimal, so rounding to cents gives back
    // exactly c.
    const double amount = static_cast<double>(c) / 100.0;
    const std::string words = AmountToWords(amount, WordsLanguage::kEnglish);
    ASSERT_FALSE(words.empty()) << amount;
    EXPECT_NE(words.front(), ' ') << amount;
    EXPECT_NE(words.back(), ' ') << amount;
    char centsText[8];
    std::snprintf(centsText, sizeof centsText, "%02lld", c % 100);
    const std::string expectedTail =
        std::string(" and ") + (c % 100 == 0 ? "NO" : centsText) + "/100";
    // Without this the subtraction below could wrap around and substr would throw.
    ASSERT_GE(words.size(), expectedTail.size());
    EXPECT_EQ(words.substr(words.size() - expectedTail.size()), expectedTail) << amount;
    if (c < 100) {
      EXPECT_EQ(words.substr(0, 6), "ZERO  ") << amount;
      // Searching from 6 skips the two blanks after ZERO, at positions 4 and 5, so a further pair
      // is still found.
      EXPECT_EQ(words.find("  ", 6), std::string::npos) << amount;
    } else {
      EXPECT_EQ(words.find("  "), std::string::npos) << amount << ": " << words;
    }
  }
}

}  // namespace
}  // namespace payquill
