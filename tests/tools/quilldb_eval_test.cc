// quilldb eval: one line per record with the value in the result's own form, and the
// compiler's message for an expression that does not compile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/quilldb.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

class QuilldbEvalTest : public QuilldbFixture {
 protected:
  using Result = QuilldbResult;
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("checks.dbf");
    ASSERT_EQ(Run({"create", table_, "NAME,C,10,0", "AMOUNT,N,10,2", "BORN,D", "OK,L"}).rc, 0);
    // The second record is deleted, has a negative amount and lacks a date, so each expression
    // meets an awkward record as well as a plain one.
    const std::string records =
        R"({"_deleted": false, "NAME": "smith", "AMOUNT": 12.5, "BORN": "1999-03-15", "OK": true})"
        "\n"
        R"({"_deleted": true, "NAME": "Müller", "AMOUNT": -3, "BORN": null, "OK": false})"
        "\n";
    ASSERT_EQ(Run({"append", table_}, records).rc, 0);
  }

  std::string table_;
};

TEST_F(QuilldbEvalTest, PrintsEveryRecordInItsResultForm) {
  struct Case {
    const char* expr;
    const char* out;
  };
  // Deleted records are evaluated too. Twice 12.5 prints as 25.00 with the field's two decimals, a
  // blank date plus one stays blank, and record 2 gives .T. through DELETED() although its OK is
  // false.
  const Case cases[] = {
      {"UPPER(NAME)+'|'", "1\tSMITH     |\n2\tMüLLER    |\n"},  // a-z only
      {"AMOUNT*2", "1\t25.00\n2\t-6.00\n"},
      {"BORN+1", "1\t1999.03.16\n2\t    .  .  \n"},
      {"OK .OR. DELETED()", "1\t.T.\n2\t.T.\n"},
      {"RECNO()", "1\t1.00\n2\t2.00\n"},
  };
  for (const auto& c : cases) {
    const Result r = Run({"eval", table_, c.expr});
    EXPECT_EQ(r.rc, 0) << c.expr << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.expr;
  }
}

TEST_F(QuilldbEvalTest, CompileErrorPrintsTheCompilersMessage) {
  const Result r = Run({"eval", table_, "NAME + 1"});
  EXPECT_NE(r.rc, 0);
  // A compile error stops the command before any record line is written; the message goes to
  // standard error with its own line breaks kept.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error in expression : PARSER:Type mismatch in expression \"+\"\r\n[NAME + 1]\r\n "
            "[AssignExpr]\n");
}

TEST_F(QuilldbEvalTest, EvaluationErrorsAreReportedPerRecord) {
  const Result r = Run({"eval", table_, "AMOUNT / 0"});
  EXPECT_EQ(r.rc, 1);
  // A division by zero does not end the run: each record still gets its line, with 1E+250 as the
  // value, while the error text goes to standard error and the exit code becomes 1.
  EXPECT_EQ(r.out, "1\t1E+250\n2\t1E+250\n");
  EXPECT_NE(r.err.find("record 1: Error during evaluation: Divide by 0 [Evaluate/Engine]"),
            std::string::npos);
}

TEST_F(QuilldbEvalTest, MissingTableFails) {
  // A table that cannot be found gives 1, while leaving out the expression is a usage error and
  // gives 2.
  EXPECT_EQ(Run({"eval", (dir_ / "none.dbf").string(), "1"}).rc, 1);
  EXPECT_EQ(Run({"eval", table_}).rc, 2);
}

}  // namespace
}  // namespace payquill::tools
