// The evaluator: every operator and function, field reading, and the pool discipline.
#include <cmath>
#include <string>

#include "expr/expr_fixture.h"

namespace payquill::expr {
namespace {

using EvaluatorTest = ExprTest;

struct TextCase {
  const char* text;
  std::string value;
};
struct NumberCase {
  const char* text;
  double value;
};
struct LogicalCase {
  const char* text;
  bool value;
};

// The rows show two kinds of equality. = looks at the left text only as far as the right one
// reaches, so a blank-padded field equals its trimmed value but not the reverse; == needs equal
// lengths too. Since <> negates ==, a padded 'SMITH' can be both = and <> to 'SMITH'.
TEST_F(EvaluatorTest, TextComparisons) {
  const LogicalCase cases[] = {
      {"'SMITH     ' = 'SMITH'", true},
      {"'SMITH' = 'SMITH     '", false},
      {"'SMITH     ' <> 'SMITH'", true},  // <> negates ==, not =
      {"'SMITH     ' # 'SMITH'", true},
      {"'SMITH' == 'SMITH'", true},
      {"'SMITH ' == 'SMITH'", false},
      {"'ABC' = ''", false},
      {"'' = ''", false},
      {"'' $ 'ABC'", false},
      {"'B' $ 'ABC'", true},
      {"'BD' $ 'ABC'", false},
      {"'abc' < 'abd'", true},
      {"'ab' < 'abc'", true},  // a prefix is smaller
      {"'abc' > 'ab'", true},
      {"'B' > 'a'", false},    // no case folding: 'B' is 66, 'a' is 97
      {"'\xE9' > 'z'", true},  // bytes compare unsigned
      {"'ab' <= 'ab'", true},
      {"'ab' >= 'abc'", false},
      {"PAYEE = 'SMI'", true},
      {"PAYEE == 'SMITH'", false},  // the field keeps its trailing blanks
      {"TRIM(PAYEE) == 'SMITH'", true},
  };
  for (const auto& c : cases) {
    // Eval fills just the member that matches the result type and leaves logical false otherwise,
    // so without the type check a row expecting false could pass on a wrong type.
    const auto v = Eval(c.text);
    EXPECT_EQ(v.type, 'L') << c.text;
    EXPECT_EQ(v.logical, c.value) << c.text;
  }
}

TEST_F(EvaluatorTest, OtherComparisonsAndLogic) {
  const LogicalCase cases[] = {
      {"1 = 1", true},
      {"1 <> 1", false},
      {"2 > 1", true},
      {"2 < 1", false},
      {"1 <= 1", true},
      {"1 >= 2", false},
      {"CHKDATE = CHKDATE", true},
      {"CHKDATE + 1 > CHKDATE", true},
      {"CHKDATE < CHKDATE - 1", false},
      {"CHKDATE <> DATE", true},
      {"CHKDATE <= DATE", true},
      {"CHKDATE >= DATE", false},
      {".T. = .T.", true},
      {".T. <> .F.", true},
      {".T. .AND. .F.", false},
      {".F. .OR. .T.", true},
      {".NOT. .T.", false},
      {"PAID", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.text).logical, c.value) << c.text;
  }
}

TEST_F(EvaluatorTest, ArithmeticAndNumericFunctions) {
  // ROUND cuts toward zero instead of rounding, and a negative number of decimals counts as 0:
  // -2.567 with -1 gives -2. MOD cuts both arguments to whole numbers first, so 7.9 and 3.9 become
  // 7 and 3 and leave 1; the result takes the sign of the first argument, and a zero divisor
  // returns that argument.
  const NumberCase cases[] = {
      {"7 - 10", -3},
      {"ROUND(2.567, 2)", 2.56},
      {"ROUND(-2.567, 1)", -2.5},
      {"ROUND(2.567, 0)", 2},
      {"ROUND(-2.567, -1)", -2},
      {"MOD(-7, 3)", -1},
      {"MOD(7, -3)", 1},
      {"MOD(7.9, 3.9)", 1},
      {"MOD(7, 0)", 7},
      {"ABS(-2.5)", 2.5},
      {"INT(-2.9)", -2},
      {"INT(2.9)", 2},
      {"MAX(1, 2)", 2},
      {"MIN(1, 2)", 1},
      {"ASC('A')", 65},
      {"ASC('\xC7')", 199},
      {"ASC('')", 0},
      {"AT('C', 'ABCABC')", 3},
      {"AT('X', 'ABC')", 0},
      {"AT('', 'ABC')", 0},
      {"LEN(PAYEE)", 30},
      {"LEN(TRIM(PAYEE))", 5},
      {"LEN('')", 0},
      {"VAL(' 12.5  ')", 12.5},
      {"VAL('-3e2')", -300},
      {"VAL('+4')", 4},
      {"VAL('')", 0},
      {"VAL('abc')", 0},
      {"VAL('12abc')", 12},
      {"RECNO()", 1},
      {"AMOUNT", 123.45},
      {"COUNT", 42},
      {"RATE", 1.5},
      {"2 ** 0.5", std::sqrt(2.0)},
      {"CHKDATE - CHKDATE", 0},
      {"(CHKDATE + 10) - CHKDATE", 10},
  };
  for (const auto& c : cases) {
    const auto v = Eval(c.text);
    EXPECT_EQ(v.type, 'N') << c.text;
    EXPECT_NEAR(v.number, c.value, 1e-9) << c.text;
  }
}

// ROUND cuts the value's shortest decimal form: an amount that has two decimals keeps them
// all, where cutting its binary value (1234.55999...) lost a cent.
TEST_F(EvaluatorTest, RoundKeepsEveryAmountThatHasNoMoreDecimals) {
  // Walks through 1234.00 to 1234.99; cents below 10 get a leading zero, so 5 becomes 1234.05 and
  // not 1234.5.
  for (int cents = 0; cents < 100; ++cents) {
    const std::string amount = "1234." + std::string(cents < 10 ? "0" : "") + std::to_string(cents);
    EXPECT_TRUE(Eval("ROUND(" + amount + ", 2) = " + amount).logical) << amount;
  }
  // Compared without tolerance: the cut value must be the very double that the literal gives, or
  // an = against a stored amount would fail.
  EXPECT_EQ(Eval("ROUND(19.99, 2)").number, 19.99);
  EXPECT_EQ(Eval("ROUND(1234.56, 2)").number, 1234.56);
  EXPECT_EQ(Eval("STR(ROUND(1234.56, 2), 10, 2)").text, "   1234.56");
  EXPECT_EQ(Eval("ROUND(1234.5678, 2)").number, 1234.56);
  EXPECT_EQ(Eval("ROUND(-19.999, 2)").number, -19.99);
  EXPECT_EQ(Eval("ROUND(0.3, 1)").number, 0.3);
}

// STR rounds half away from zero on the shortest decimal form: 1.005 is what was written,
// although its binary value lies just below.
TEST_F(EvaluatorTest, StrRoundsTheShortestDecimalForm) {
  // A carry may lengthen the number: 99.995 becomes 100.00 and exactly fills 6 places. A negative
  // value that rounds to zero drops its sign, as -0.004 does.
  const TextCase cases[] = {
      {"STR(1.005, 5, 2)", " 1.01"},
      {"STR(2.675, 5, 2)", " 2.68"},
      {"STR(-1.005, 6, 2)", " -1.01"},
      {"STR(1234.565, 8, 2)", " 1234.57"},
      {"STR(0.1, 22, 20)", "0.10000000000000000000"},
      {"STR(99.995, 6, 2)", "100.00"},
      {"STR(-0.004, 5, 2)", " 0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text).text, c.value) << c.text;
}

// Whole powers are exact.
TEST_F(EvaluatorTest, PowersOfWholeNumbersAreExact) {
  // INT cuts toward zero, so a power that came out a hair below 8 would show here as 7.
  EXPECT_EQ(Eval("INT(2 ** 3)").number, 8);
  EXPECT_TRUE(Eval("10 ** 2 = 100").logical);
  EXPECT_EQ(Eval("10 ^ 15").number, 1e15);
  EXPECT_EQ(Eval("3 ** 4").number, 81);
  EXPECT_EQ(Eval("1.1 ** 2").number, std::pow(1.1, 2));
  EXPECT_EQ(Eval("(-2) ** 3").number, -8);
  EXPECT_EQ(Eval("4 ** 0.5").number, 2);
}

TEST_F(EvaluatorTest, DivideByZeroReportsAndYields1E250) {
  // The error does not stop the evaluation: the quotient is replaced by 1.0E250 and the caller
  // still gets a number, so it has to look at the error code to notice.
  const auto v = Eval("10 / 0");
  EXPECT_EQ(v.number, 1.0E250);
  EXPECT_EQ(ErrorCode(), 358);
  EXPECT_EQ(GetErrorMsg(), "Error during evaluation: Divide by 0 [Evaluate/Engine]");
}

TEST_F(EvaluatorTest, TextFunctions) {
  // Minus between texts moves the trailing blanks of the left one to the end: 'JOHN  ' - 'SON' has
  // both blanks after JOHNSON. STR defaults to 10 places without decimals and prints asterisks
  // when the number does not fit. Positions and lengths are cut to whole numbers, so SUBSTR from
  // 2.9 for 1.9 takes one character at 2. CHR wraps at 256: 321 - 256 = 65, an A. UPPER leaves the
  // byte beyond ASCII as it is.
  const TextCase cases[] = {
      {"'JOHN  ' - 'SON'", "JOHNSON  "},
      {"'    ' - 'AB'", "AB    "},
      {"'AB' - 'CD'", "ABCD"},
      {"'AB ' + 'CD'", "AB CD"},
      {"STR(3.14159, 6, 2)", "  3.14"},
      {"STR(12345, 4)", "****"},
      {"STR(5)", "         5"},
      {"STR(-2.5, 5, 1)", " -2.5"},
      {"STR(2.5)", "         3"},
      {"STR(-2.5)", "        -3"},
      {"STR(0.125, 5, 2)", " 0.13"},
      {"STR(-0.001, 6, 2)", "  0.00"},
      {"STR(1, 0)", ""},
      {"UPPER('aBc1\xE4')", "ABC1\xE4"},
      {"LOWER('AbC1')", "abc1"},
      {"LTRIM('  a b ')", "a b "},
      {"RTRIM('  a b  ')", "  a b"},
      {"TRIM(' a ')", " a"},
      {"LEFT('ABCDE', 2)", "AB"},
      {"LEFT('ABCDE', 9)", "ABCDE"},
      {"LEFT('ABCDE', 0)", ""},
      {"LEFT('ABCDE', -1)", ""},
      {"RIGHT('ABCDE', 2)", "DE"},
      {"RIGHT('ABCDE', 9)", "ABCDE"},
      {"RIGHT('ABCDE', -2)", ""},
      {"SUBSTR('ABCDE', 2, 3)", "BCD"},
      {"SUBSTR('ABCDE', 0, 2)", "AB"},
      {"SUBSTR('ABCDE', 4, 9)", "DE"},
      {"SUBSTR('ABCDE', 6, 1)", ""},
      {"SUBSTR('ABCDE', 2, -1)", ""},
      {"SUBSTR('ABCDE', 2.9, 1.9)", "B"},
      {"STUFF('ABCDE', 2, 3, 'xy')", "AxyE"},
      {"STUFF('ABCDE', 0, 3, 'xy')", "xyABCDE"},
      {"STUFF('ABCDE', 9, 3, 'xy')", "ABCDExy"},
      {"STUFF('ABCDE', 4, 9, '')", "ABC"},
      {"REPLICATE('ab', 3)", "ababab"},
      {"REPLICATE('ab', 0)", ""},
      {"REPLICATE('ab', -2)", ""},
      {"SPACE(3)", "   "},
      {"SPACE(-1)", ""},
      {"CHR(65)", "A"},
      {"CHR(321)", "A"},
      {"CHR(0)", ""},
      {"IIF(PAID, 'yes', 'no')", "yes"},
      {"IIF(.NOT. PAID, 'yes', 'no')", "no"},
      {"SOUNDEX('Robert')", "R163"},
      {"SOUNDEX('Tymczak')", "T522"},
      {"SOUNDEX('Pfister')", "P236"},
      {"SOUNDEX('Lee')", "L000"},
      {"SOUNDEX('1abc')", "1120"},
      {"SOUNDEX('')", "0000"},
      {"NAME + TRIM(PAYEE) + NAME", "JOHN      SMITHJOHN      "},
      {"UPPER(PAYEES->NAME) - LOWER('X')", "ACMEx                "},
  };
  for (const auto& c : cases) {
    const auto v = Eval(c.text);
    EXPECT_EQ(v.type, 'C') << c.text;
    EXPECT_EQ(v.text, c.value) << c.text;
  }
}

TEST_F(EvaluatorTest, LongTextsAreCutTo255Characters) {
  EXPECT_EQ(Eval("REPLICATE('abc', 100)").text, std::string(255, 'x').replace(0, 255, [] {
    std::string s;
    while (s.size() < 255) s += "abc";
    // 85 copies of abc make exactly 255 characters, so the loop ends there and nothing is cut off
    // here.
    return s.substr(0, 255);
  }()));
  EXPECT_EQ(Eval("SPACE(300)").text.size(), 255u);
  EXPECT_EQ(Eval("STR(1, 300)").text.size(), 255u);
  EXPECT_EQ(Eval("SPACE(200) + SPACE(200)").text.size(), 255u);
}

TEST_F(EvaluatorTest, DateFunctions) {
  // This group runs with the fixture's settings, month/day/year with the century off. A date that
  // does not exist, such as 02/30/24, becomes blank, and day arithmetic crosses month ends: 17 May
  // less 17 days is 30 April.
  const TextCase texts[] = {
      {"DTOS(CHKDATE)", "19980517"},
      {"DTOS(CHKDATE + 1)", "19980518"},
      {"DTOS(CHKDATE - 17)", "19980430"},
      {"DTOC(CHKDATE)", "05/17/98"},
      {"DTOS(CTOD('07/04/24'))", "20240704"},
      {"DTOS(CTOD('02/30/24'))", "        "},
      {"DTOC(CTOD(''))", "  /  /  "},
      {"DTOS(CTOD('') + 1721425)", "        "},
      {"DTOS(CTOD('') + 1721426)", "00010101"},
      {"DTOS(CTOD('') + 9999999)", "99991231"},
      {"DTOC(CTOD('') + 5373485)", "12/31/99"},
      {"DTOC(CTOD('') - 5)", "  /  /  "},
      {"CDOW(CHKDATE)", "Saturday "},  // 05/17/98 with the century off is in 2098
      {"CMONTH(CHKDATE)", "May      "},
      {"CDOW(CTOD(''))", "          "},
      {"CMONTH(CTOD(''))", "         "},
      {"UPPER(PAYEE) + DTOS(CHKDATE)", "SMITH                         19980517"},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(Eval(c.text).text, c.value) << c.text;
  }
  // The century has to be on for the numbers below: YEAR and DOW would otherwise work from the
  // two-digit year. 17 May 1998 is a Sunday, counted as 1; Saturday is 7.
  SetCenturyOn(true);
  const NumberCase numbers[] = {
      {"YEAR(CHKDATE)", 1998}, {"MONTH(CHKDATE)", 5},          {"DAY(CHKDATE)", 17},
      {"DOW(CHKDATE)", 1},     {"DOW(CTOD('01/01/2000'))", 7}, {"DOW(CTOD('12/31/1999'))", 6},
      {"YEAR(CTOD(''))", 0},   {"DAY(CTOD(''))", 0},           {"MONTH(CTOD(''))", 0},
  };
  for (const auto& c : numbers) {
    EXPECT_EQ(Eval(c.text).number, c.value) << c.text;
  }
  EXPECT_EQ(Eval("DTOC(CHKDATE)").text, "05/17/1998");
  // Day names are padded to nine characters, the length of Wednesday, so they keep one width in a
  // key.
  EXPECT_EQ(Eval("CDOW(CHKDATE)").text, "Sunday   ");
  SetCenturyOn(false);
  EXPECT_EQ(Eval("YEAR(CHKDATE)").number, 98);
  // The weekday follows the DTOC text: 05/17/98 stands for 2098 in this century.
  EXPECT_EQ(Eval("DOW(CHKDATE)").number, 7);
}

TEST_F(EvaluatorTest, NamesFollowTheDateFormat) {
  SetCenturyOn(true);
  SetDateFormat(5);
  EXPECT_EQ(Eval("CDOW(CHKDATE)").text, "Sonntag   ");
  EXPECT_EQ(Eval("CMONTH(CHKDATE)").text, "Mai      ");
  // 75 days before 17 May is 3 March. The umlaut is one byte, so four letters and five blanks
  // again make nine.
  EXPECT_EQ(Eval("CMONTH(CHKDATE - 75)").text, "M\x84rz     ");
  EXPECT_EQ(Eval("DTOC(CHKDATE)").text, "17.05.1998");
  SetDateFormat(1);
  SetCenturyOn(false);
  EXPECT_EQ(Eval("DTOC(CHKDATE)").text, "98.05.17");
  EXPECT_EQ(Eval("DTOS(CTOD('24.07.04'))").text, "20240704");
}

TEST_F(EvaluatorTest, DateArithmeticTypes) {
  // A number may stand on either side of the plus and the result stays a date; subtracting two
  // dates gives a number of days.
  EXPECT_EQ(Eval("CHKDATE + 1").type, 'D');
  EXPECT_EQ(Eval("1 + CHKDATE").type, 'D');
  EXPECT_EQ(Eval("CHKDATE - 1").type, 'D');
  EXPECT_EQ(Eval("CHKDATE - CHKDATE").type, 'N');
  EXPECT_EQ(Eval("MAX(CHKDATE, DATE)").type, 'D');
  EXPECT_EQ(Eval("DTOS(MAX(CHKDATE, DATE))").text, "20240704");
  EXPECT_EQ(Eval("DTOS(MIN(CHKDATE, DATE))").text, "19980517");
  // 26 years of 365 days plus 7 leap days reach 17 May 2024, 9497 days; 48 more reach 4 July.
  EXPECT_EQ(Eval("DATE - CHKDATE").number, 9545);
}

TEST_F(EvaluatorTest, DateOfTodayComesFromTheClock) {
  const auto today = TheEngine().env().Today();
  // With parentheses DATE is the clock function; without them it is the field of that name in
  // CHECKS.
  EXPECT_EQ(Eval("DATE()").number, DayNumberFromDate(today.year, today.month, today.day));
}

TEST_F(EvaluatorTest, FieldReadingOnTheSecondRecord) {
  // Record 2 holds the awkward input: a lower-case name, a blank count, the impossible date
  // 20000230 and the deletion mark.
  areas_.table(1).recNo = 2;
  EXPECT_EQ(Eval("PAYEE").text, "jones" + std::string(25, ' '));
  EXPECT_EQ(Eval("AMOUNT").number, -7);
  EXPECT_EQ(Eval("COUNT").number, 0);                 // all blanks
  EXPECT_EQ(Eval("DTOS(CHKDATE)").text, "        ");  // February 30 reads as blank
  EXPECT_EQ(Eval("CHKDATE").number, 0);
  EXPECT_EQ(Eval("DTOS(DATE)").text, "        ");
  EXPECT_FALSE(Eval("PAID").logical);  // 'n'
  EXPECT_TRUE(Eval("DELETED()").logical);
  EXPECT_EQ(Eval("RECNO()").number, 2);
  EXPECT_EQ(Eval("NOTES").text, "");
}

TEST_F(EvaluatorTest, LogicalFieldLetters) {
  for (const char* letter : {"T", "t", "Y", "y"}) {
    // PAID's byte in the record image: 1 for the deletion mark, then 30, 10, 5 and 8 for the
    // fields before it, which makes offset 54. A change to the fixture's field list has to be
    // followed here.
    areas_.table(1).records[0][1 + 30 + 10 + 5 + 8] = letter[0];
    EXPECT_TRUE(Eval("PAID").logical) << letter;
  }
  // T and Y in either case are the true letters; the others tried here, an unknown mark and a
  // blank among them, read as false.
  for (const char* letter : {"F", "N", "?", " "}) {
    areas_.table(1).records[0][1 + 30 + 10 + 5 + 8] = letter[0];
    EXPECT_FALSE(Eval("PAID").logical) << letter;
  }
}

TEST_F(EvaluatorTest, EmptyTableReadsBlankValues) {
  areas_.table(1).records.clear();
  areas_.table(1).recNo = 0;
  EXPECT_EQ(Eval("PAYEE").text, std::string(30, ' '));
  EXPECT_EQ(Eval("AMOUNT").number, 0);
  EXPECT_EQ(Eval("CHKDATE").number, 0);
  EXPECT_FALSE(Eval("PAID").logical);
  EXPECT_EQ(Eval("NOTES").text, "");
}

TEST_F(EvaluatorTest, MemoFieldsReadTheirLinesWithoutBreaks) {
  // NOTES in record 1 holds 7, the block number under which the fixture files the two lines.
  EXPECT_EQ(Eval("NOTES").type, 'M');
  EXPECT_EQ(Eval("NOTES").text, "first linesecond");
  EXPECT_EQ(Eval("(NOTES)").text, "first linesecond");
  // Lines are cut at 255 characters and the pool holds 255 characters in all.
  areas_.table(1).memos[7] = {std::string(300, 'a'), "bbb"};
  EXPECT_EQ(Eval("NOTES").text, std::string(255, 'a'));
  areas_.table(1).memos[7] = {std::string(250, 'a'), "bbbbbbbbbb"};
  EXPECT_EQ(Eval("NOTES").text, std::string(250, 'a') + "bbbbb");
  // An empty line adds nothing and the lines after it still come.
  areas_.table(1).memos[7] = {"x", "", "y"};
  EXPECT_EQ(Eval("NOTES").text, "xy");
  areas_.table(1).memos[7] = {"", "first"};
  EXPECT_EQ(Eval("NOTES").text, "first");
  areas_.table(1).memos[7] = {"", "", ""};
  EXPECT_EQ(Eval("NOTES").text, "");
}

TEST_F(EvaluatorTest, RepeatedEvaluationReusesStackAndPool) {
  ExprPtr e = AssignExpr("UPPER(PAYEE) + DTOS(CHKDATE)");
  ASSERT_NE(e, nullptr);
  const void* first = Evaluate(e.get());
  EXPECT_EQ(first, e->resultLocation());
  areas_.table(1).recNo = 2;
  // Both results share one address, so the second evaluation overwrites the first; a caller must
  // copy a result it wants to keep.
  EXPECT_EQ(Evaluate(e.get()), first);
  EXPECT_STREQ(ResultText(first), ("JONES" + std::string(25, ' ') + "        ").c_str());
  ExprPtr n = AssignExpr("AMOUNT * 2");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(ResultNumber(Evaluate(n.get())), -14);
  areas_.table(1).recNo = 1;
  EXPECT_EQ(ResultNumber(Evaluate(n.get())), 246.9);
}

TEST_F(EvaluatorTest, PoolOverflowIsReportedWhenAFieldGrew) {
  // Compiled against a 10-character field, evaluated where the field has 30.
  ExprPtr e = AssignExpr("NAME");
  ASSERT_NE(e, nullptr);
  // Room for 10 characters and the terminating zero.
  ASSERT_EQ(e->poolSize(), 11);
  // The compiled expression goes by the field's place, ninth, and not by its name. Eight short
  // fields therefore come first, so that the 30-character one sits where NAME is in CHECKS.
  FakeTable& other = areas_.Open(4, "OTHER",
                                 {{"A", 'C', 5},
                                  {"B", 'C', 5},
                                  {"C", 'C', 5},
                                  {"D", 'C', 5},
                                  {"E", 'C', 5},
                                  {"F", 'C', 5},
                                  {"G", 'C', 5},
                                  {"H", 'C', 5},
                                  {"I", 'C', 30}});
  other.Add({"", "", "", "", "", "", "", "", std::string(30, 'z')});
  areas_.Select(4);
  // The overflow is an error but still gives a result, cut to the 10 characters the pool has room
  // for.
  EXPECT_STREQ(ResultText(Evaluate(e.get())), std::string(10, 'z').c_str());
  EXPECT_EQ(ErrorCode(), 354);
  EXPECT_EQ(GetErrorMsg(), "Working pool overflow [PARSER/Allocate]");
}

}  // namespace
}  // namespace payquill::expr
