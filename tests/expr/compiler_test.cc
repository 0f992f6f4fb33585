// The compiler: precedence and associativity, the type rules and their messages, argument
// counts, identifiers and aliases, result width/decimals/pool size, and the error text window.
#include "expr/compiler.h"

#include <string>

#include "expr/expr_fixture.h"
#include "expr/op_codes.h"

namespace payquill::expr {
namespace {

using CompilerTest = ExprTest;

struct NumberCase {
  const char* text;
  double value;
};

// Operators of equal rank group from the left, powers included: 2 ** 3 ** 2 is 8 ** 2 = 64, not 2
// ** 9 = 512. A sign binds tighter than a power, so -2 ** 2 is (-2) ** 2 = 4. The field rows rest
// on the fixture's record, with AMOUNT 123.45 and COUNT 42.
TEST_F(CompilerTest, PrecedenceAndAssociativity) {
  const NumberCase cases[] = {
      {"1 + 2 * 3", 7},      {"10 - 4 - 3", 3},
      {"2 ** 3 ** 2", 64},   {"2 ^ 3 ^ 2", 64},
      {"-2 ** 2", 4},        {"(1 + 2) * 3", 9},
      {"24 / 4 / 2", 3},     {"2 * 3 ** 2", 18},
      {"- - 5", 5},          {"+5", 5},
      {"-(2 + 3) * 2", -10}, {"2 ** -1", 0.5},
      {"AMOUNT * 2", 246.9}, {"COUNT - 2 * 3", 36},
  };
  for (const auto& c : cases) {
    const auto v = Eval(c.text);
    EXPECT_EQ(v.type, 'N') << c.text;
    EXPECT_NEAR(v.number, c.value, 1e-9) << c.text;
  }
}

TEST_F(CompilerTest, LogicalPrecedence) {
  struct Case {
    const char* text;
    bool value;
  };
  // The first two rows would change their result under the other grouping: (.T. .OR. .F.) .AND.
  // .F. is false, and .NOT. (.F. .AND. .F.) is true.
  const Case cases[] = {
      {".T. .OR. .F. .AND. .F.", true},  // .AND. binds tighter than .OR.
      {".NOT. .F. .AND. .F.", false},    // .NOT. binds tighter than .AND.
      {".NOT. PAID = .F.", true},        // (.NOT. PAID) = .F.
      {"1 + 1 = 2 .AND. 3 > 2", true},
      {"\"A\" $ \"ABC\" = .T.", true},  // $ binds tighter than =
      {"1 < 2 = .T.", true},            // < binds tighter than =
      {"(.T.).AND.(.T.)", true},
  };
  for (const auto& c : cases) {
    const auto v = Eval(c.text);
    EXPECT_EQ(v.type, 'L') << c.text;
    EXPECT_EQ(v.logical, c.value) << c.text;
  }
}

TEST_F(CompilerTest, TypeMismatchMessagesNameTheOperatorOrFunction) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages carry a fixed name rather than the text typed: # is reported as <>, SUBS as SUBSTR,
  // REPL as REPLICATE. The row .NOT. COUNT = 1 fails because .NOT. takes the number COUNT before
  // the comparison is formed. The memo field NOTES is refused as an operand of + and as an
  // argument of UPPER.
  const Case cases[] = {
      {"PAYEE + 1", "PARSER:Type mismatch in expression \"+\""},
      {"CHKDATE - PAYEE", "PARSER:Type mismatch in expression \"-\""},
      {"PAYEE * 2", "PARSER:Type mismatch in expression \"*\""},
      {"CHKDATE / 2", "PARSER:Type mismatch in expression \"/\""},
      {"PAYEE ** 2", "PARSER:Type mismatch in expression \"** or ^\""},
      {"PAYEE = 1", "PARSER:Type mismatch in expression \"=\""},
      {"1 $ PAYEE", "PARSER:Type mismatch in expression \"$\""},
      {"1 == 1", "PARSER:Type mismatch in expression \"==\""},
      {"PAID > .F.", "PARSER:Type mismatch in expression \">\""},
      {"PAID < .F.", "PARSER:Type mismatch in expression \"<\""},
      {"PAYEE <> 1", "PARSER:Type mismatch in expression \"<>\""},
      {"PAYEE # 1", "PARSER:Type mismatch in expression \"<>\""},
      {"PAID <= .T.", "PARSER:Type mismatch in expression \"<=\""},
      {"PAID >= .T.", "PARSER:Type mismatch in expression \">=\""},
      {"1 .OR. .T.", "PARSER:Type mismatch in expression \".OR.\""},
      {".T. .AND. 1", "PARSER:Type mismatch in expression \".AND.\""},
      {"-PAYEE", "PARSER:Type mismatch in expression \"Unary -\""},
      {"+CHKDATE", "PARSER:Type mismatch in expression \"Unary +\""},
      {".NOT. COUNT = 1", "PARSER:Type mismatch in expression \".NOT.\""},
      {"NOTES + \"x\"", "PARSER:Type mismatch in expression \"+\""},
      {"UPPER(NOTES)", "PARSER:Type mismatch in function \"UPPER\""},
      {"SUBS(PAYEE, \"1\", 2)", "PARSER:Type mismatch in function \"SUBSTR\""},
      {"IIF(PAID, 1, 2)", "PARSER:Type mismatch in function \"IIF\""},
      {"MAX(1, CHKDATE)", "PARSER:Type mismatch in function \"MAX\""},
      {"MIN(PAYEE, PAYEE)", "PARSER:Type mismatch in function \"MIN\""},
      {"STR(1, 2, \"3\")", "PARSER:Type mismatch in function \"STR\""},
      {"REPL(1, 2)", "PARSER:Type mismatch in function \"REPLICATE\""},
      {"DTOS(PAYEE)", "PARSER:Type mismatch in function \"DTOS\""},
      {"YEAR(1)", "PARSER:Type mismatch in function \"YEAR\""},
      {"CHR(\"A\")", "PARSER:Type mismatch in function \"CHR\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(CompileError(c.text)), c.message) << c.text;
  }
}

TEST_F(CompilerTest, SyntaxErrors) {
  // Wrong argument counts and unknown names give the same message as bad grammar; only type errors
  // name the operator or function.
  const char* cases[] = {
      "SUBSTR(PAYEE, 2)",  // SUBSTR takes exactly three arguments
      "SUBSTR(PAYEE, 2, 1, 1)",
      "STR(1, 2, 3, 4)",
      "RECNO",  // functions need their parentheses
      "RECNO(1)",
      "UPPER()",
      "PAID.AND.PAID",  // one unknown identifier
      "NOSUCH",
      "NOSUCH->PAYEE",   // unknown alias
      "PAYEES->NOSUCH",  // unknown field of a known alias
      "1 +",
      "(1",
      "1)",
      "1 2",
      "\"abc",  // unterminated literal ends the input
      "PAYEE = \"abc",
      "",
      "@",
      ".5",                // '.' starts an identifier
      "SUB(PAYEE, 1, 1)",  // not an accepted abbreviation
      "A\nB",
  };
  for (const char* c : cases) {
    EXPECT_EQ(MessageOf(CompileError(c)), "Syntax error") << c;
  }
}

TEST_F(CompilerTest, AcceptedForms) {
  // The short function names accepted here have four letters or more, such as RECN, DELE and SUBS,
  // while the three-letter SUB is a syntax error above. STR takes one to three arguments. A memo
  // field may stand alone, even in parentheses, although operators refuse it.
  const char* cases[] = {
      "STR(AMOUNT)",
      "STR(AMOUNT, 8)",
      "STR(AMOUNT, 8, 2)",
      "upper(payee)",
      "(PAID) .AND. (PAID)",
      "PAID .AND. PAID",
      "DATE()",
      "RECN()",
      "DELE()",
      "SUBS(PAYEE, 1, 2)",
      "REPLICAT(\"a\", 2)",
      "CMON(CHKDATE)",
      "\t1\t+ 2 ",
      "NOTES",
      "(NOTES)",
  };
  for (const char* c : cases) {
    EXPECT_NE(AssignExpr(c), nullptr) << c << ": " << GetErrorMsg();
  }
}

TEST_F(CompilerTest, LowerCaseCompilesLikeUpperCaseAndLiteralsKeepCase) {
  // Single quotes delimit a literal as double quotes do, and the text inside is not folded to
  // upper case.
  ExprPtr lower = AssignExpr("upper(payee) + 'Ab'");
  ExprPtr upper = AssignExpr("UPPER(PAYEE) + 'Ab'");
  ASSERT_TRUE(lower && upper);
  // The sizes must match before the loop indexes both lists with one counter.
  ASSERT_EQ(lower->code().size(), upper->code().size());
  for (std::size_t i = 0; i < lower->code().size(); ++i) {
    EXPECT_EQ(lower->code()[i].op, upper->code()[i].op);
  }
  // PAYEE keeps its trailing blanks to the full width of 30, so "Ab" starts at column 31.
  EXPECT_EQ(Eval("upper(payee) + 'Ab'").text, "SMITH                         Ab");
}

TEST_F(CompilerTest, FieldCalledDateIsTheFieldWithoutParentheses) {
  EXPECT_EQ(Eval("DTOS(DATE)").text, "20240704");
  ExprPtr e = AssignExpr("DATE()");
  // The parentheses alone decide: DATE by itself read the field above, DATE() compiles to the
  // function.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code()[0].op, kFnDate);
  // A field name followed by "(" is looked up as a function.
  EXPECT_EQ(MessageOf(CompileError("PAYEE(1)")), "Syntax error");
  // ... and counts as a function name, not as the field, for width and pool.
  areas_.Open(3, "FUNNY", {{"LEFT", 'C', 40}, {"NAME", 'C', 6}});
  areas_.table(3).Add({"x", "abcdef"});
  areas_.Select(3);
  ExprPtr left = AssignExpr("LEFT(NAME, 2)");
  ASSERT_NE(left, nullptr);
  // The pool is that of NAME, 6 + 1 = 7. Had LEFT counted as the field of that name, its 40
  // characters would have been added.
  EXPECT_EQ(left->poolSize(), 7);
  EXPECT_STREQ(ResultText(Evaluate(left.get())), "ab");
  ExprPtr field = AssignExpr("LEFT");
  ASSERT_NE(field, nullptr);
  // Without the parenthesis the same word is the field: 40 characters plus one.
  EXPECT_EQ(field->poolSize(), 41);
  EXPECT_EQ(field->resultWidth(), 40);
}

TEST_F(CompilerTest, AliasReferencesResolveAgainstTheFirstOpenAreaWithTheAlias) {
  EXPECT_EQ(Eval("PAYEES->NAME").text, "ACME                ");
  EXPECT_EQ(Eval("payees->city + NAME").text, "SPRINGFIELD JOHN      ");
  ExprPtr e = AssignExpr("PAYEES->CITY");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->code().size(), 4u);  // field number, area number, field op, end
  // CITY is field 2 and PAYEES is open in area 2, so both operands happen to be 2; their order is
  // field first, then area.
  EXPECT_EQ(e->code()[0].integer, 2);
  EXPECT_EQ(e->code()[1].integer, 2);
  EXPECT_EQ(e->code()[2].op, kAliasFieldC);
  EXPECT_EQ(e->code()[2].argCount, 2);
  // A later area with the same alias is never consulted.
  areas_.Open(3, "PAYEES", {{"OTHER", 'C', 3}});
  EXPECT_EQ(MessageOf(CompileError("PAYEES->OTHER")), "Syntax error");
  // The alias form works from any current area.
  areas_.Select(2);
  // With area 2 current, the plain CITY now resolves there, while CHECKS->NAME still reaches the
  // other table.
  EXPECT_EQ(Eval("CHECKS->NAME + CITY").text, "JOHN      SPRINGFIELD ");
}

TEST_F(CompilerTest, PlainFieldsFollowTheCurrentAreaAtEvaluation) {
  // Compiled once and evaluated twice: the compiled code does not tie a plain field to the area
  // that was current at compile time.
  ExprPtr e = AssignExpr("NAME");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(ResultText(Evaluate(e.get())), "JOHN      ");
  areas_.Select(3);  // empty slot: the field reads as blank
  EXPECT_STREQ(ResultText(Evaluate(e.get())), "");
}

TEST_F(CompilerTest, ParserStackOverflow) {
  // Builds a 1 inside n pairs of parentheses; each open one occupies a parser stack entry until it
  // is closed.
  auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(MessageOf(CompileError(nested(151))), "Parser_stack_overflow");
  EXPECT_EQ(MessageOf(CompileError(nested(120))), "");
  EXPECT_EQ(Eval(nested(120)).number, 1);
  // The start state, 148 parentheses and the literal fill the 150 entries exactly.
  EXPECT_EQ(MessageOf(CompileError(std::string(148, '(') + "1")), "Syntax error");
  // One more parenthesis makes 1 + 149 + 1 = 151 entries. The 148 case fails only for its missing
  // closing parentheses, so its "Syntax error" shows that the stack still held.
  EXPECT_EQ(MessageOf(CompileError(std::string(149, '(') + "1")), "Parser_stack_overflow");
}

TEST_F(CompilerTest, ErrorTextShowsAWindowOfTheExpression) {
  // Error at position 100 of a 120-character text.
  std::string text = "1" + std::string(96, ' ') + "+ @" + std::string(19, ' ') + "1";
  // The two checks guard the construction: 1 + 96 + 3 = 100 characters put the @ at index 99,
  // which is position 100, and 19 blanks and a digit make 120.
  ASSERT_EQ(text.size(), 120u);
  ASSERT_EQ(text[99], '@');
  // The window is 51 characters ending at the error, indexes 49 to 99, with dots on both sides
  // because text is cut off at each end.
  EXPECT_EQ(CompileError(text), "Error in expression : Syntax error\r\n[..." + text.substr(49, 51) +
                                    "...]\r\n [AssignExpr]");
  // Early errors show the text from its start.
  EXPECT_EQ(CompileError("PAYEE + 1"),
            "Error in expression : PARSER:Type mismatch in expression \"+\"\r\n[PAYEE + 1]\r\n "
            "[AssignExpr]");
  const std::string longText = "PAYEE + 1 + " + std::string(60, ' ') + "1";
  // The error lies early, so the window starts at the beginning without leading dots. The text has
  // 12 + 60 + 1 = 73 characters, more than 51, hence the dots after it.
  EXPECT_EQ(CompileError(longText),
            "Error in expression : PARSER:Type mismatch in expression \"+\"\r\n[" +
                longText.substr(0, 51) + "...]\r\n [AssignExpr]");
}

TEST(ParseErrorTextTest, WindowBoundaries) {
  const std::string t(60, 'x');
  // From position 51 on, the window starts at position - 51. Here that is 0, and the leading dots
  // appear although nothing is cut off in front.
  EXPECT_EQ(ParseErrorText("m", t, 51),
            "Error in expression : m\r\n[..." + t.substr(0, 51) + "...]\r\n [AssignExpr]");
  // Position 50 is the last one shown from the start of the text.
  EXPECT_EQ(ParseErrorText("m", t, 50),
            "Error in expression : m\r\n[" + t.substr(0, 51) + "...]\r\n [AssignExpr]");
  // Exactly 51 characters fit, so no dots follow.
  EXPECT_EQ(ParseErrorText("m", t.substr(0, 51), 1),
            "Error in expression : m\r\n[" + t.substr(0, 51) + "]\r\n [AssignExpr]");
}

TEST_F(CompilerTest, ResultWidthsDecimalsAndPoolSize) {
  struct Case {
    const char* text;
    char type;
    // For character results the pool is the number of bytes reserved for text while evaluating.
    int width, decimals, pool;
  };
  // A character field needs its width plus one, a one-character literal 2, and joining adds both
  // sides: PAYEE + NAME is 31 + 11 = 42. UPPER and TRIM add nothing to their argument. Width 0
  // marks a character result whose length is not fixed at compile time. In the arithmetic rows
  // width and decimals match the larger of the two operands: COUNT 5,0 and AMOUNT 10,2 give 10,2.
  const Case cases[] = {
      {"PAYEE", 'C', 30, 0, 31},
      {"UPPER(PAYEE)", 'C', 30, 0, 31},
      {"TRIM(PAYEE)", 'C', 30, 0, 31},
      {"PAYEE + \"x\"", 'C', 0, 0, 33},
      {"\"x\" + PAYEE", 'C', 0, 0, 33},
      {"PAYEE + NAME", 'C', 0, 0, 42},
      {"AMOUNT", 'N', 10, 2, 0},
      {"AMOUNT * 2", 'N', 13, 2, 0},
      {"COUNT", 'N', 5, 0, 0},
      {"COUNT + AMOUNT", 'N', 10, 2, 0},
      {"RATE", 'N', 8, 3, 0},
      {"1", 'N', 13, 2, 0},
      {"CHKDATE", 'D', 8, 0, 0},
      {"CHKDATE + 1", 'D', 8, 0, 0},
      {"PAID", 'L', 1, 0, 0},
      {"NOTES", 'M', 256, 0, 256},
      {"DTOS(CHKDATE)", 'C', 8, 0, 9},
      {"UPPER(PAYEE) + DTOS(CHKDATE)", 'C', 0, 0, 40},
      {"STR(AMOUNT, 10, 2)", 'C', 0, 0, 256},
      {"IIF(PAID, \"a\", \"b\")", 'C', 0, 0, 260},
      {"CDOW(CHKDATE) + CMONTH(CHKDATE) + DTOC(CHKDATE) + SOUNDEX(PAYEE) + CHR(65)", 'C', 0, 0, 89},
      {"SPACE(3) + REPLICATE(\"a\", 2)", 'C', 0, 0, 514},
  };
  for (const auto& c : cases) {
    ExprPtr e = AssignExpr(c.text);
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(e->resultType(), c.type) << c.text;
    EXPECT_EQ(e->resultWidth(), c.width) << c.text;
    EXPECT_EQ(e->resultDecimals(), c.decimals) << c.text;
    EXPECT_EQ(e->poolSize(), c.pool) << c.text;
  }
}

TEST_F(CompilerTest, CodeListIsPostfixWithOperationCodesByType) {
  // The first subtraction joins two dates and yields a number, so the addition that follows is the
  // numeric one, kAddNN.
  ExprPtr e = AssignExpr("CHKDATE - CHKDATE + 1");
  ASSERT_NE(e, nullptr);
  std::vector<int> ops;
  for (const auto& n : e->code()) ops.push_back(n.op);
  // The zeros are operand entries: a field number ahead of each kFieldD, and the constant 1 ahead
  // of kAddNN.
  EXPECT_EQ(ops, (std::vector<int>{0, kFieldD, 0, kFieldD, kSubDD, 0, kAddNN, kOpEnd}));
  ExprPtr s = AssignExpr("STR(1, 2)");
  ASSERT_NE(s, nullptr);
  // Entries 0 and 1 are the two arguments. The function entry carries their count because STR
  // accepts a varying number.
  EXPECT_EQ(s->code()[2].op, kFnStr);
  EXPECT_EQ(s->code()[2].argCount, 2);
}

TEST_F(CompilerTest, ExpressionErrorCodesAreResetBeforeACompile) {
  // Code 358 is reset by the compile, while 215 further down survives a successful one. The
  // returned pointer, not ErrorCode(), therefore tells whether a compile worked.
  SetError(358, "x");
  ExprPtr e = AssignExpr("1");
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(ErrorCode(), 0);
  SetError(215, "y");
  e = AssignExpr("1");
  EXPECT_EQ(ErrorCode(), 215);
}

TEST_F(CompilerTest, FreeExprReleasesAndEmptiesTheReference) {
  ExprPtr e = AssignExpr("PAYEE");
  ASSERT_NE(e, nullptr);
  // Registers a plain pointer; e stays the owner.
  SetCurrentKeyExpr(e.get());
  EXPECT_STREQ(ResultText(EvaluateCurrent()), "SMITH                         ");
  // Takes the owner by reference and empties it. It also withdraws the expression as current key,
  // since EvaluateCurrent would otherwise follow a pointer to freed memory.
  FreeExpr(e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(CurrentKeyExpr(), nullptr);
  EXPECT_EQ(EvaluateCurrent(), nullptr);
  FreeExpr(e);  // empty: left alone
  EXPECT_EQ(Evaluate(nullptr), nullptr);
}

TEST_F(CompilerTest, TextsLongerThan255CharactersAreRejected) {
  // 1 + 252 + 2 = 255 characters, the longest text accepted. Blanks count, so a single one added
  // at the end is refused.
  const std::string ok = "1" + std::string(252, ' ') + "+1";
  ASSERT_EQ(ok.size(), 256u - 1);
  EXPECT_EQ(Eval(ok).number, 2);
  EXPECT_EQ(MessageOf(CompileError(ok + " ")), "Expression longer than 255 characters");
}

TEST_F(CompilerTest, TextEndsAtNulOr255) {
  // The explicit length 6 carries the NUL and the "+5" into the call. The compiler stops at the
  // NUL itself, so the result is 3 and not 8.
  EXPECT_EQ(Eval(std::string_view("1+2\0+5", 6)).number, 3);
  // Character 255 ends the text in the same way.
  EXPECT_EQ(Eval("1+2\xFF+5").number, 3);
}

}  // namespace
}  // namespace payquill::expr
