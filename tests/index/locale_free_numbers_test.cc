// Numbers in the engine, the expressions and the index keys ignore the process locale. Qt
// sets the C library's locale from the environment when the program starts; under a German
// one the C library writes "12,50" and reads "12.5" as 12.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/number_text.h"
#include "expr/expr.h"
#include "index/index_fixture.h"

namespace payquill {
namespace {

// Switches the process to de_DE.UTF-8 for its lifetime (scripts/deps generates the locale).
class GermanLocale {
 public:
  GermanLocale() {
    const char* now = std::setlocale(LC_ALL, nullptr);
    saved_ = now != nullptr ? now : "C";
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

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

#define REQUIRE_GERMAN(locale)                         \
  if (!(locale).active())                              \
  GTEST_SKIP() << "de_DE.UTF-8 is not generated here " \
                  "(scripts/deps generates it)"

TEST_F(LocaleFreeNumbersTest, ExpressionsAndFieldsWriteAPoint) {
  ASSERT_TRUE(USE("people exclusive"));
  Add("Miller", 12.5);
  GermanLocale german;
  REQUIRE_GERMAN(german);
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
  GermanLocale german;
  REQUIRE_GERMAN(german);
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
