#include "printing/micr_line.h"

#include <gtest/gtest.h>

#include "printing/telephone_check.h"

namespace payquill {
namespace {

struct MicrCase {
  const char* check;
  const char* aba;
  const char* account;
  const char* expected;
};

TEST(MicrLineText, StripsTheThreeNumbersAndFramesThemWithSymbols) {
  const MicrCase cases[] = {
      {" 1001 ", "123456789", "987654", "  C1001C A123456789A 987654C"},
      {"1001", " 123456789 ", "  987654  ", "  C1001C A123456789A 987654C"},
      {"", "", "", "  CC AA C"},                        // empty fields print only the symbols
      {"12 34", "1", "55-66", "  C12 34C A1A 55-66C"},  // inner blanks and dashes stay
  };
  for (const MicrCase& c : cases) {
    TelephoneCheck check;
    check.checkNumber = c.check;
    check.abaNumber = c.aba;
    check.accountNumber = c.account;
    EXPECT_EQ(MicrLineText(check).toStdString(), c.expected) << c.check << "|" << c.account;
  }
}

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

TelephoneCheck Numbers(const char* check, const char* aba, const char* account) {
  TelephoneCheck c;
  c.checkNumber = check;
  c.abaNumber = aba;
  c.accountNumber = account;
  return c;
}

// "position:symbol" for every character laid out, left to right.
std::string Positions(const MicrLayout& layout) {
  std::string out;
  for (const MicrCharacter& c : layout.characters) {
    if (!out.empty()) out += ' ';
    out += std::to_string(c.position) + ':' + QString(c.symbol).toStdString();
  }
  return out;
}

TEST(LayOutMicrLine, PlacesEachFieldByTheStandardsPositions) {
  const MicrLayout layout = LayOutMicrLine(Numbers(" 1001 ", "123456780", "987654"));
  EXPECT_EQ(Positions(layout),
            "50:C 49:1 48:0 47:0 46:1 45:C "                           // auxiliary On-Us
            "43:A 42:1 41:2 40:3 39:4 38:5 37:6 36:7 35:8 34:0 33:A "  // routing
            "31:9 30:8 29:7 28:6 27:5 26:4 25:C");                     // On-Us
  EXPECT_TRUE(layout.problems.isEmpty()) << layout.problems.join(' ').toStdString();
}

struct FitCase {
  const char* check;
  const char* account;
  const char* firstAndLast;  // the first and last laid-out characters
  int problems;
};

TEST(LayOutMicrLine, ReportsFieldsThatDoNotFitTheirPositions) {
  const FitCase cases[] = {
      // 17 account digits and the On-Us symbol: from 31 to 14, the blank at 32 kept.
      {"1", "12345678901234567", "47:C 14:C", 0},
      // 18 digits fill the On-Us field, 32 to 14.
      {"1", "123456789012345678", "47:C 14:C", 0},
      // 19 digits run into position 13: reported.
      {"1", "1234567890123456789", "47:C 13:C", 1},
      // 19 check-number digits fill the auxiliary field, 65 to 45; 20 do not.
      {"1234567890123456789", "1", "65:C 30:C", 0},
      {"12345678901234567890", "1", "66:C 30:C", 1},
      // Letters would read as MICR symbols: they print as blanks and are reported; dashes
      // print as the Dash symbol and inner blanks as blanks.
      {"1", "12A4", "47:C 27:C", 1},
      {"1", "12-4 5", "47:C 25:C", 0},
  };
  for (const FitCase& c : cases) {
    const MicrLayout layout = LayOutMicrLine(Numbers(c.check, "021000021", c.account));
    const std::string all = Positions(layout);
    const std::string ends = all.substr(0, all.find(' ')) + ' ' + all.substr(all.rfind(' ') + 1);
    EXPECT_EQ(ends, c.firstAndLast) << c.check << " | " << c.account;
    EXPECT_EQ(layout.problems.size(), c.problems)
        << c.check << " | " << c.account << ": " << layout.problems.join(' ').toStdString();
  }
  const MicrLayout letters = LayOutMicrLine(Numbers("1", "021000021", "12A4"));
  EXPECT_EQ(Positions(letters).substr(Positions(letters).rfind("31:")), "31:1 30:2 28:4 27:C");
  EXPECT_TRUE(LayOutMicrLine(Numbers("1", "021000021", "1234567890123456789"))
                  .problems.front()
                  .contains("account number has 19 characters"));
}

TEST(CheckRoutingNumber, WeighsTheDigitsThreeSevenOne) {
  const std::pair<const char*, RoutingNumberState> cases[] = {
      {"021000021", RoutingNumberState::kValid},
      {"011000015", RoutingNumberState::kValid},
      {"123456780", RoutingNumberState::kValid},
      {" 123456780 ", RoutingNumberState::kValid},  // blanks at both ends do not count
      {"123456789", RoutingNumberState::kBadCheckDigit},
      {"021000012", RoutingNumberState::kBadCheckDigit},
      {"12345678", RoutingNumberState::kNotNineDigits},
      {"1234567801", RoutingNumberState::kNotNineDigits},
      {"12345678a", RoutingNumberState::kNotNineDigits},
      {"1234 5678", RoutingNumberState::kNotNineDigits},
      {"", RoutingNumberState::kEmpty},
      {"   ", RoutingNumberState::kEmpty},
  };
  for (const auto& [text, state] : cases) {
    EXPECT_EQ(CheckRoutingNumber(QString::fromLatin1(text)), state) << text;
  }
  EXPECT_EQ(RoutingNumberProblem("123456789", RoutingNumberState::kBadCheckDigit),
            "The routing (ABA) number 123456789 fails its check digit.");
  EXPECT_TRUE(RoutingNumberProblem("021000021", RoutingNumberState::kValid).isEmpty());
}

}  // namespace
}  // namespace payquill
