// Expressions on real tables in the engine's work areas: field reading from record images,
// aliases across work areas, RECNO/DELETED, and the while condition that SKIP honours.
#include <unistd.h>

#include <string>

#include "engine/date_text.h"
#include "engine/engine_test_support.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/table_helpers.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "expr/expr_module.h"
#include "memo/memo_module.h"

namespace payquill::expr {
namespace {

// Opens two exclusive tables for the tests: five checks in work area 1 and one payee in area 2
// under the alias PAY, and leaves area 1 current at its top record. Check i has amount i * 10.25,
// number 100 + i and a true PAID flag when i is odd; the expected values below are worked out from
// that.
class EngineBindingTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    StartExprModule();
    ASSERT_TRUE(testing::CreateTable(Path("checks.DBF"), {{"PLASTNAME", 'C', 30, 0},
                                                          {"AMTNUMBERS", 'F', 10, 2},
                                                          {"CHECKNUM", 'N', 6, 0},
                                                          {"CHKDATE", 'D', 8, 0},
                                                          {"PAID", 'L', 1, 0}}));
    ASSERT_TRUE(testing::CreateTable(Path("payees.DBF"), {{"NAME", 'C', 12, 0}}));
    // The USE commands name the tables without a path, so the working directory has to be the one
    // that holds them.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    SetCenturyOn(true);
    ASSERT_TRUE(USE("checks exclusive"));
    const char* names[] = {"smith", "jones", "brown", "young", "adams"};
    for (int i = 1; i <= 5; ++i) {
      ClearRecord();
      testing::SetC("PLASTNAME", names[i - 1]);
      testing::SetReal("AMTNUMBERS", i * 10.25);
      testing::SetInt("CHECKNUM", 100 + i);
      testing::SetC("CHKDATE", "05/1" + std::to_string(i) + "/1998");
      testing::SetL("PAID", i % 2 == 1);
      Append();
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    }
    Select(2);
    ASSERT_TRUE(USE("payees exclusive alias pay"));
    ClearRecord();
    testing::SetC("NAME", "Acme");
    Append();
    // Loading left area 2 selected; the tests count their SKIPs from the first check, so both the
    // area and the record are set back.
    Select(1);
    GoTop();
  }
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }

  std::string Text(TExprRec* e) { return ResultText(Evaluate(e)); }
};

TEST_F(EngineBindingTest, KeyExpressionFollowsTheCurrentRecord) {
  ExprPtr key = AssignExpr("UPPER(PLASTNAME)+DTOS(CHKDATE)");
  ASSERT_NE(key, nullptr) << ErrorMsg();
  EXPECT_EQ(key->resultType(), 'C');
  // PLASTNAME is 30 wide, so five letters are followed by 25 blanks before the date.
  EXPECT_EQ(Text(key.get()), "SMITH" + std::string(25, ' ') + "19980511");
  // Moves from record 1 to 3 without compiling again: the key must now give the third check's name
  // and date.
  SKIP(2);
  EXPECT_EQ(Text(key.get()), "BROWN" + std::string(25, ' ') + "19980513");
  ExprPtr amount = AssignExpr("AMTNUMBERS*2");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->resultWidth(), 13);
  EXPECT_EQ(amount->resultDecimals(), 2);
  // Record 3 holds 3 * 10.25 = 30.75, doubled to 61.5; the sum below is 103 + 3 = 106.
  EXPECT_DOUBLE_EQ(ResultNumber(Evaluate(amount.get())), 61.5);
  ExprPtr number = AssignExpr("CHECKNUM + RECNO()");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(ResultNumber(Evaluate(number.get())), 106);
  ExprPtr paid = AssignExpr("PAID .AND. .NOT. DELETED()");
  ASSERT_NE(paid, nullptr);
  EXPECT_TRUE(ResultLogical(Evaluate(paid.get())));
}

TEST_F(EngineBindingTest, AliasReferencesReadOtherWorkAreas) {
  ExprPtr e = AssignExpr("PAY->NAME + PLASTNAME");
  ASSERT_NE(e, nullptr) << ErrorMsg();
  EXPECT_EQ(Text(e.get()), "Acme        smith" + std::string(25, ' '));
  Select(2);
  ExprPtr back = AssignExpr("CHECKS->PLASTNAME");
  ASSERT_NE(back, nullptr) << ErrorMsg();
  EXPECT_EQ(Text(back.get()), "smith" + std::string(25, ' '));
  EXPECT_EQ(AssignExpr("PLASTNAME"), nullptr);  // not a field of work area 2
  EXPECT_EQ(ErrorCode(), 351);
}

TEST_F(EngineBindingTest, EmptyTableReadsBlank) {
  Select(3);
  ASSERT_TRUE(testing::CreateTable(Path("empty.DBF"), {{"NAME", 'C', 4, 0}, {"WHEN", 'D', 8, 0}}));
  ASSERT_TRUE(USE("empty exclusive"));
  // With no record to read, both fields still yield their full widths: 4 blanks for NAME and 8 for
  // the date text.
  ExprPtr e = AssignExpr("NAME + DTOS(WHEN)");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Text(e.get()), std::string(12, ' '));
}

TEST_F(EngineBindingTest, MemoFieldsReadTheirTextThroughTheMemoModule) {
  InitMemoModule();
  Select(3);
  ASSERT_TRUE(
      testing::CreateTable(Path("notes.DBF"), {{"NAME", 'C', 5, 0}, {"NOTES", 'M', 10, 0}}));
  ASSERT_TRUE(USE("notes exclusive"));
  std::int32_t reference = 0;
  // The memo text is written first because the record stores the reference that this call hands
  // back.
  ASSERT_TRUE(EditMemo(*CurrentArea(), {{"called at noon"}, {"pays on Friday"}}, 0, &reference));
  ClearRecord();
  testing::SetC("NAME", "a");
  testing::SetInt("NOTES", reference);
  Append();
  // Cleared again so that the second record does not take over the first one's memo reference.
  ClearRecord();
  testing::SetC("NAME", "b");
  Append();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  ExprPtr e = AssignExpr("NOTES");
  ASSERT_NE(e, nullptr) << ErrorMsg();
  EXPECT_EQ(e->resultType(), 'M');
  GO(1);
  EXPECT_EQ(Text(e.get()), "called at noonpays on Friday");
  GO(2);
  EXPECT_EQ(Text(e.get()), "");
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(EngineBindingTest, SkipStopsWhereTheWhileConditionTurnsFalse) {
  // Amounts run 10.25, 20.50, 30.75, 41.00, 51.25, so the condition holds for records 1 to 3. The
  // trailing blanks are part of the test: the text must compile with them.
  Set_While_To("AMTNUMBERS < 40   ");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_TRUE(IsWhileOn());
  SKIP(1);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_FALSE(dEOF());
  SKIP(5);  // record 4 (41.00) fails the condition: end flag on, that record in the buffer
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  EXPECT_FALSE(WhileHolds());
  Set_While_To("");
  EXPECT_FALSE(IsWhileOn());
}

// A number compared with a text fails at compile time, and the failed condition must not leave the
// while switch on.
TEST_F(EngineBindingTest, SetWhileToReportsACompileError) {
  Set_While_To("AMTNUMBERS < 'x'");
  EXPECT_EQ(ErrorCode(), 351);
  EXPECT_EQ(GetErrorMsg(),
            "Error in expression : PARSER:Type mismatch in expression \"<\"\r\n"
            "[AMTNUMBERS < 'x']\r\n [AssignExpr]");
  EXPECT_FALSE(IsWhileOn());
}

}  // namespace
}  // namespace payquill::expr
