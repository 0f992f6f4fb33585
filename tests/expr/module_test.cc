// Registration with the engine's parser hooks, release through the owning pointer, and the
// result bytes the engine sees.
#include <cstring>

#include "engine/hooks.h"
#include "expr/expr_fixture.h"
#include "expr/expr_module.h"

namespace payquill::expr {
namespace {

using ModuleTest = ExprTest;

TEST_F(ModuleTest, StartFillsTheParserHooksAndSetsParserLinked) {
  GetParserHooks() = {};
  SetParserLinked(false);
  StartExprModule();
  EXPECT_TRUE(ParserLinked());
  ParserHooks& hooks = GetParserHooks();
  ASSERT_TRUE(hooks.assignExpr && hooks.freeExpr && hooks.evaluate && hooks.evaluateCurrent);
  StartExprModule();  // a second start changes nothing
  EXPECT_TRUE(ParserLinked());

  ExprPtr text = hooks.assignExpr("TRIM(PAYEE)");
  ASSERT_NE(text, nullptr);
  const auto bytes = hooks.evaluate(*text);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "SMITH");

  ExprPtr logical = hooks.assignExpr("PAID");
  ASSERT_NE(logical, nullptr);
  auto l = hooks.evaluate(*logical);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], 1);
  areas_.table(1).recNo = 2;
  l = hooks.evaluate(*logical);
  EXPECT_EQ(l[0], 0);

  ExprPtr number = hooks.assignExpr("AMOUNT");
  ASSERT_NE(number, nullptr);
  SetCurrentKeyExpr(number.get());
  const auto n = hooks.evaluateCurrent();
  ASSERT_EQ(n.size(), 8u);
  double value;
  std::memcpy(&value, n.data(), 8);
  EXPECT_EQ(value, -7);
  SetCurrentKeyExpr(nullptr);
  EXPECT_TRUE(hooks.evaluateCurrent().empty());

  // A compile error leaves the pointer empty with the error recorded.
  EXPECT_EQ(hooks.assignExpr("PAYEE +"), nullptr);
  EXPECT_EQ(ErrorCode(), 351);
}

TEST_F(ModuleTest, FreeExprLeavesExpressionsItDoesNotKnowAlone) {
  ExprPtr e = AssignExpr("1");
  ASSERT_NE(e, nullptr);
  TExprRec* raw = e.get();
  ExprPtr alias(raw);  // a second owner of the same expression
  FreeExpr(e);
  EXPECT_EQ(e, nullptr);
  // The expression is gone from the list: releasing it again is refused.
  FreeExpr(alias);
  EXPECT_EQ(alias.get(), raw);
  alias.release();  // never dereferenced again
}

TEST_F(ModuleTest, RussianNamesFitThePool) {
  SetDateFormat(8);
  SetCenturyOn(true);
  EXPECT_EQ(Eval("CDOW(CHKDATE)").text, std::string(11, '?'));
  EXPECT_EQ(Eval("CMONTH(CHKDATE)").text, "???     ");
  EXPECT_EQ(ErrorCode(), 0);
}

}  // namespace
}  // namespace payquill::expr
