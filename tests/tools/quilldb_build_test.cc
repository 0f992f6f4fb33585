/*
 * Builds and rebuilds index files over a four-record table, then judges them by what the order and
 * check commands report. SetUp creates the table for each test, and the tests make their own index
 * files from it. Commands go through the fixture's Run, except in the progress test, which starts
 * the program from a shell because its output depends on whether it writes to a terminal.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engine/engine.h"
#include "tools/quilldb.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

using Result = QuilldbResult;

class QuilldbBuildTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("people.DBF");
    ASSERT_EQ(Run({"create", table_, "LAST,C,10,0", "AMOUNT,N,8,2"}).rc, 0);
    // Records are numbered in input order, so SMITH is both record 1 and record 3. The expected
    // orders in the tests rely on that duplicate.
    ASSERT_EQ(Run({"append", table_},
                  "{\"LAST\": \"SMITH\", \"AMOUNT\": 3}\n"
                  "{\"LAST\": \"ADAMS\", \"AMOUNT\": 1}\n"
                  "{\"LAST\": \"SMITH\", \"AMOUNT\": 2}\n"
                  "{\"LAST\": \"BROWN\", \"AMOUNT\": 5}\n")
                  .rc,
              0);
  }

  // Runs the real program through the shell; `command` follows the program's path.
  static Result Shell(const std::string& command) {
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "", ""};
    char buf[4096];
    // Reading on until fread returns 0 drains the pipe, so the program cannot block on a full pipe
    // while pclose waits for it to end.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(pipe);
    // A program ended by a signal has no exit code and gives -1, as does a failed popen. Only
    // standard output is captured, so r.err stays empty unless the command redirects errors into
    // r.out.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  std::string Index(const std::string& name) const { return (dir_ / name).string(); }

  std::string table_;
};

TEST_F(QuilldbBuildTest, IndexBuildsAFileTheOtherCommandsUse) {
  const Result built = Run({"index", table_, Index("last"), "LAST"});
  ASSERT_EQ(built.rc, 0) << built.err;
  EXPECT_EQ(built.out, "");
  EXPECT_EQ(built.err, "");
  // ADAMS is record 2, BROWN 4 and SMITH 1 and 3; equal keys come out in record order.
  EXPECT_EQ(Run({"order", table_, Index("last")}).out, "2\n4\n1\n3\n");
  EXPECT_EQ(Run({"check", table_, Index("last")}).rc, 0);
  ASSERT_EQ(Run({"index", table_, Index("ulast"), "LAST", "--unique"}).rc, 0);
  // The unique index keeps the first SMITH, record 1, and leaves out record 3.
  EXPECT_EQ(Run({"order", table_, Index("ulast")}).out, "2\n4\n1\n");
  // Negating the number turns the order around: amounts 5, 3, 2, 1 are records 4, 1, 3, 2.
  ASSERT_EQ(Run({"index", table_, Index("amount"), "-AMOUNT"}).rc, 0);
  EXPECT_EQ(Run({"order", table_, Index("amount")}).out, "4\n1\n3\n2\n");
}

// Exit code 1 means the command was understood but failed, as with a logical key or a missing
// table. Code 2 means the command line itself is wrong: no key expression, an unknown option, or
// no index to rebuild.
TEST_F(QuilldbBuildTest, RefusedBuildsAndUsage) {
  const Result logical = Run({"index", table_, Index("bad"), "AMOUNT > 1"});
  EXPECT_EQ(logical.rc, 1);
  EXPECT_NE(logical.err.find("Wrong parser return type"), std::string::npos) << logical.err;
  const Result missing = Run({"index", (dir_ / "none.DBF").string(), Index("bad"), "LAST"});
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.err.find("quilldb: "), std::string::npos);
  EXPECT_EQ(Run({"index", table_, Index("bad")}).rc, 2);
  EXPECT_EQ(Run({"index", table_, Index("bad"), "LAST", "--unikue"}).rc, 2);
  EXPECT_EQ(Run({"reindex", table_}).rc, 2);
}

TEST_F(QuilldbBuildTest, ReindexBringsAStaleIndexBack) {
  ASSERT_EQ(Run({"index", table_, Index("last"), "LAST"}).rc, 0);
  ASSERT_EQ(Run({"index", table_, Index("amount"), "AMOUNT"}).rc, 0);
  // Appended without the indexes: they lack the new record.
  ASSERT_EQ(Run({"append", table_}, "{\"LAST\": \"AARON\", \"AMOUNT\": 0}\n").rc, 0);
  EXPECT_EQ(Run({"check", table_, Index("last")}).rc, 1);
  const Result rebuilt = Run({"reindex", table_, Index("last"), Index("amount")});
  ASSERT_EQ(rebuilt.rc, 0) << rebuilt.err;
  EXPECT_EQ(Run({"check", table_, Index("last"), Index("amount")}).rc, 0);
  EXPECT_EQ(Run({"order", table_, Index("last")}).out, "5\n2\n4\n1\n3\n");
  // Amounts 0, 1, 2, 3, 5 belong to records 5, 2, 3, 1, 4, so the appended record now leads both
  // indexes.
  EXPECT_EQ(Run({"order", table_, Index("amount")}).out, "5\n2\n3\n1\n4\n");
  const Result none = Run({"reindex", table_, Index("nosuch")});
  EXPECT_EQ(none.rc, 1);
}

TEST_F(QuilldbBuildTest, ProgressOnlyOnATerminal) {
  const std::string tool = PAYQUILL_QUILLDB;
  // Standard output and error into a pipe: nothing but the result.
  const Result piped = Shell(tool + " index " + table_ + " " + Index("last") + " LAST 2>&1");
  EXPECT_EQ(piped.rc, 0);
  EXPECT_EQ(piped.out, "");
  // On a terminal (script(1) gives the program one) the counts show.
  const Result terminal =
      Shell("script -qec '" + tool + " index " + table_ + " " + Index("last") + " LAST' /dev/null");
  // With -e, script returns the exit code of the program it ran, so this checks the index command
  // and not script itself.
  EXPECT_EQ(terminal.rc, 0);
  EXPECT_NE(terminal.out.find("reading records 4 of 4 (100%)"), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("writing keys 4 of 4 (100%)"), std::string::npos) << terminal.out;
}

}  // namespace
}  // namespace payquill::tools
