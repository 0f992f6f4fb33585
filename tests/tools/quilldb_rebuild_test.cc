// Index rebuilds: from the key expression alone, after a pack, and whole or not at all when
// the building process is killed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

using Result = QuilldbResult;

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The key expression an index header holds (offset 24, NUL-terminated).
std::string HeaderExpression(const std::string& bytes) {
  if (bytes.size() < 125) return {};
  const std::string text = bytes.substr(24, 101);
  return text.substr(0, text.find('\0'));
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

class QuilldbRebuildTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("t.dbf");
    index_ = Path("last.ndx");
    ASSERT_EQ(Run({"create", table_, "LAST,C,12,0", "AMOUNT,N,8,2"}).rc, 0);
  }

  // `count` records named N<k> in a scattered order; every `deletedEvery`-th deleted, from
  // the first on (so that a pack moves record 1).
  void Fill(int count, int deletedEvery = 0) {
    std::string lines;
    for (int i = 1; i <= count; ++i) {
      const int k = (i * 7919) % count;
      const bool deleted = deletedEvery != 0 && i % deletedEvery == 1;
      lines += "{\"LAST\": \"n" + std::to_string(k) + "\", \"AMOUNT\": " + std::to_string(i) +
               ", \"_deleted\": " + (deleted ? "true" : "false") + "}\n";
    }
    const Result r = Run({"append", table_}, lines);
    ASSERT_EQ(r.rc, 0) << r.err;
  }

  std::string table_;
  std::string index_;
};

TEST_F(QuilldbRebuildTest, ReindexAfterPackRebuildsFromTheExpressionAlone) {
  struct Case {
    const char* expression;
    bool unique;
  };
  for (const Case c :
       {Case{"UPPER(LAST)", true}, Case{"UPPER(LAST)", false}, Case{"AMOUNT", false}}) {
    SCOPED_TRACE(std::string(c.expression) + (c.unique ? " unique" : ""));
    ASSERT_EQ(Run({"create", table_, "LAST,C,12,0", "AMOUNT,N,8,2"}).rc, 0);
    Fill(300, 3);
    std::vector<std::string> build = {"index", table_, index_, c.expression};
    if (c.unique) build.push_back("--unique");
    ASSERT_EQ(Run(build).rc, 0);
    ASSERT_EQ(Run({"pack", table_}).rc, 0);
    // The tree now names records that moved or are gone.
    EXPECT_EQ(Run({"check", table_, index_}).rc, 1);
    const Result rebuilt = Run({"reindex", table_, index_});
    ASSERT_EQ(rebuilt.rc, 0) << rebuilt.err;
    const Result check = Run({"check", table_, index_});
    EXPECT_EQ(check.rc, 0) << check.out;
    EXPECT_EQ(HeaderExpression(Bytes(index_)), c.expression);
    EXPECT_EQ(Bytes(index_)[23], c.unique ? 1 : 0) << "the unique flag is kept";
  }
}

TEST_F(QuilldbRebuildTest, PackWithIndexRebuildsTheNamedIndexes) {
  Fill(30, 3);
  const std::string amount = Path("amount.ndx");
  ASSERT_EQ(Run({"index", table_, index_, "UPPER(LAST)"}).rc, 0);
  ASSERT_EQ(Run({"index", table_, amount, "AMOUNT"}).rc, 0);
  const Result packed = Run({"pack", table_, "--index", index_, amount});
  ASSERT_EQ(packed.rc, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  for (const std::string& index : {index_, amount}) {
    const Result check = Run({"check", table_, index});
    EXPECT_EQ(check.rc, 0) << index << ": " << check.out;
  }
  EXPECT_EQ(Run({"order", table_, amount}).out.substr(0, 6), "1\n2\n3\n");
}

TEST_F(QuilldbRebuildTest, PlainPackNamesTheIndexesItLeftStale) {
  Fill(30, 3);
  ASSERT_EQ(Run({"index", table_, index_, "UPPER(LAST)"}).rc, 0);
  ASSERT_EQ(Run({"index", table_, Path("AMOUNT.NDX"), "AMOUNT"}).rc, 0);
  // An index of another table beside it is not named.
  ASSERT_EQ(Run({"create", Path("other.dbf"), "LAST,C,12,0"}).rc, 0);
  ASSERT_EQ(Run({"index", Path("other.dbf"), Path("other.ndx"), "LAST"}).rc, 0);
  const Result packed = Run({"pack", table_});
  ASSERT_EQ(packed.rc, 0) << packed.err;
  EXPECT_NE(packed.err.find("stale"), std::string::npos) << packed.err;
  EXPECT_NE(packed.err.find(index_), std::string::npos) << packed.err;
  EXPECT_NE(packed.err.find(Path("AMOUNT.NDX")), std::string::npos) << packed.err;
  EXPECT_EQ(packed.err.find("other.ndx"), std::string::npos) << packed.err;
  // Nothing removed, nothing stale.
  EXPECT_EQ(Run({"pack", table_}).err, "");
}

TEST_F(QuilldbRebuildTest, PackWithAnIndexItCannotRebuildPacksNothing) {
  Fill(9, 3);
  const std::string before = Bytes(table_);
  for (const std::string& bad : {Path("missing.ndx"), table_}) {
    SCOPED_TRACE(bad);
    const Result packed = Run({"pack", table_, "--index", bad});
    EXPECT_EQ(packed.rc, 1);
    EXPECT_NE(packed.err.find("nothing packed"), std::string::npos) << packed.err;
    EXPECT_EQ(Bytes(table_), before);
  }
}

// Runs a shell command; its exit status, or 128 + the signal that ended it.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string QuilldbCommand(const std::vector<std::string>& args) {
  std::string cmd = PAYQUILL_QUILLDB;
  for (const std::string& a : args) cmd += " " + Quoted(a);
  return cmd;
}

// How often the quilldb command makes the system call `call`.
int CountCalls(const std::string& call, const std::vector<std::string>& args,
               const std::string& log) {
  const int rc = Shell("strace -f -qq -o " + log + " -e trace=" + call + " " +
                       QuilldbCommand(args) + " </dev/null >/dev/null 2>&1");
  EXPECT_EQ(rc, 0) << "the build without a kill failed";
  std::ifstream in(log);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(call + "(") != std::string::npos) ++n;
  }
  return n;
}

// A kill at any write, sync or rename of a build leaves the old index file whole or the new
// one complete; either passes the checker, and a build afterwards succeeds.
TEST_F(QuilldbRebuildTest, KilledBuildLeavesTheOldIndexWhole) {
  // LeakSanitizer cannot run under ptrace: a sanitizer build of quilldb traced by strace
  // would end with that error instead of the command's, so traced runs skip the leak check.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  ASSERT_EQ(Shell("command -v strace >/dev/null"), 0) << "strace is needed (scripts/deps)";
  Fill(4000);
  ASSERT_EQ(Run({"index", table_, index_, "LAST"}).rc, 0);
  const std::string old = Bytes(index_);
  const std::string log = Path("strace.log");
  struct Build {
    std::vector<std::string> args;
    std::string expression;  // the new index's
  };
  const std::vector<Build> builds = {
      {{"index", table_, index_, "UPPER(LAST)"}, "UPPER(LAST)"},
      {{"reindex", table_, index_}, "LAST"},
  };
  int kills = 0;
  for (const Build& build : builds) {
    for (const std::string call : {"pwrite64", "ftruncate", "fsync", "rename"}) {
      WriteBytes(index_, old);
      const int n = CountCalls(call, build.args, log);
      if (call == "pwrite64") {
        EXPECT_GE(n, 3) << build.args[0];
      }
      for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(build.args[0] + " killed at " + call + " " + std::to_string(k));
        WriteBytes(index_, old);
        const int rc = Shell("strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                             ":signal=KILL:when=" + std::to_string(k) + " " +
                             QuilldbCommand(build.args) + " </dev/null >/dev/null 2>&1");
        EXPECT_EQ(rc, 128 + 9);
        ++kills;
        const std::string now = Bytes(index_);
        if (now != old) {
          EXPECT_EQ(HeaderExpression(now), build.expression);
        }
        StartEngine();
        const Result check = Run({"check", table_, index_});
        EXPECT_EQ(check.rc, 0) << check.out;
        StartEngine();
        const Result again = Run(build.args);
        EXPECT_EQ(again.rc, 0) << again.err;
        StartEngine();
      }
    }
  }
  EXPECT_GE(kills, 8);
  std::printf("killed index and reindex at %d system calls\n", kills);
}

}  // namespace
}  // namespace payquill::tools
