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
