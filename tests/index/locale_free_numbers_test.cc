// Numbers in the engine, the expressions and the index keys ignore the process locale. Qt
// sets the C library's locale from the environment when the program starts; under a German
// one the C library writes "12,50" and reads "12.5" as 12.
#include <gtest/gtest.h>

#include <string>

#include "engine/number_text.h"
#include "expr/expr.h"
#include "index/index_fixture.h"
#include "support/german_locale.h"

namespace payquill {
namespace {

class LocaleFreeNumbersTest : public testing::IndexTest {
 protected:
  std::string Text(const std::string& expression) {
    ExprPtr e = AssignExpr(expression);
    EXPECT_NE(e, nullptr) << expression << ": " << ErrorMsg();
    if (!e) return {};
    const void* at = Evaluate(e.get());
    return at != nullptr ? std::string(static_cast<const char*>(at)) : std::string();
  }
  double Number(const std::string& expression) {
    ExprPtr e = AssignExpr(expression);
    EXPECT_NE(e, nullptr) << expression << ": " << ErrorMsg();
    if (!e) return -1;
    const void* at = Evaluate(e.get());
    return at != nullptr ? *static_cast<const double*>(at) : -1;
  }
};

TEST_F(LocaleFreeNumbersTest, ExpressionsAndFieldsWriteAPoint) {
  ASSERT_TRUE(USE("people exclusive"));
  Add("Miller", 12.5);
  testing::GermanLocale german;
  PAYQUILL_REQUIRE_GERMAN_LOCALE(german);
  Add("Schmidt", 7.25);
  GoTop();
  EXPECT_EQ(Text("STR(AMOUNT, 8, 2)"), "   12.50");
  EXPECT_EQ(Text("STR(1234.565, 8, 2)"), " 1234.57");
  EXPECT_EQ(Number("VAL('12.5') * 2"), 25);
  EXPECT_EQ(Number("AMOUNT + 0.25"), 12.75);
  // AMOUNT (N 8.2) lies at bytes 11..18 of the record image, behind the flag and LAST.
  const auto storedAmount = [] {
    const std::vector<std::uint8_t>& r = CurrentArea()->dbf.record;
    return std::string(r.begin() + 11, r.begin() + 19);
  };
  EXPECT_EQ(storedAmount(), "   12.50");
  SKIP(1);
  EXPECT_EQ(storedAmount(), "    7.25");
  EXPECT_EQ(FormatNumberField(1234.5, 8, 2), " 1234.50");
}

TEST_F(LocaleFreeNumbersTest, NumericIndexKeysAndFindReadAPoint) {
  NewIndex("amount.ndx", 'N', 8, "AMOUNT");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("amount", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  testing::GermanLocale german;
  PAYQUILL_REQUIRE_GERMAN_LOCALE(german);
  Add("A", 30);
  Add("B", 12.5);
  Add("C", 7);
  Find("12.5");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(GetIndexHooks().keyText(1)(), "   12.50");
  Find("7");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 3);
}

}  // namespace
}  // namespace payquill
