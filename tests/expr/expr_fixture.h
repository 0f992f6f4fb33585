// Shared set-up for the expression tests: errors recorded (not reported), engine date
// settings at format 0 with the century off, and two tables in work areas 1 and 2.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/date_text.h"
#include "engine/error.h"
#include "expr/expr.h"
#include "expr/fake_work_areas.h"

namespace payquill::expr {

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    SetReportImmediately(false);
    SetDateFormat(0);
    SetCenturyOn(false);
    FakeTable& checks = areas_.Open(1, "CHECKS",
                                    {{"PAYEE", 'C', 30},
                                     {"AMOUNT", 'N', 10, 2},
                                     {"COUNT", 'N', 5, 0},
                                     {"CHKDATE", 'D', 8},
                                     {"PAID", 'L', 1},
                                     {"NOTES", 'M', 10},
                                     {"DATE", 'D', 8},
                                     {"RATE", 'F', 8, 3},
                                     {"NAME", 'C', 10}});
    checks.Add({"SMITH", "    123.45", "   42", "19980517", "T", "         7", "20240704",
                "   1.500", "JOHN"});
    checks.Add({"jones", "     -7.00", "", "20000230", "n", "", "        ", "", "X"}, true);
    checks.memos[7] = {"first line", "second"};
    FakeTable& payees = areas_.Open(2, "PAYEES", {{"NAME", 'C', 20}, {"CITY", 'C', 12}});
    payees.Add({"ACME", "SPRINGFIELD"});
    areas_.Select(1);
  }
  void TearDown() override {
    SetErrorCode(0);
    GetErrorMsg();
  }

  // Compiles and evaluates; fails the test when the compile fails.
  struct Value {
    char type = 0;
    std::string text;
    double number = 0;
    bool logical = false;
  };
  Value Eval(std::string_view text) {
    ExprPtr e = AssignExpr(text);
    Value v;
    if (!e) {
      ADD_FAILURE() << "compile failed: " << text << ": " << GetErrorMsg();
      return v;
    }
    const void* at = Evaluate(e.get());
    v.type = e->resultType();
    switch (v.type) {
      case 'C':
      case 'M':
        v.text = ResultText(at);
        break;
      case 'L':
        v.logical = ResultLogical(at);
        break;
      default:
        v.number = ResultNumber(at);
        break;
    }
    return v;
  }
  // The error text of a compile expected to fail ("" when it compiled).
  std::string CompileError(std::string_view text) {
    ExprPtr e = AssignExpr(text);
    if (e) return "";
    EXPECT_EQ(ErrorCode(), 351) << text;
    return GetErrorMsg();
  }

  FakeWorkAreas areas_;
};

// The message part of a parse error text ("Error in expression : <message>\r\n...").
inline std::string MessageOf(const std::string& errorText) {
  const std::string prefix = "Error in expression : ";
  if (errorText.rfind(prefix, 0) != 0) return errorText;
  return errorText.substr(prefix.size(), errorText.find("\r\n") - prefix.size());
}

}  // namespace payquill::expr
