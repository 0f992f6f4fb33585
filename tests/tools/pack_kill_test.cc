// Pack of a table with a memo file, killed at every system call that changes a file, in
// turn: the real quilldb program runs under strace, which sends SIGKILL at the K-th call of
// one kind (write, pwrite64, openat, rename, unlink, fsync, ftruncate ...), for every K the
// pack makes. After each kill the table is opened (which finishes or undoes what the pack
// left) and must hold either the old records or the packed ones, each with its own memo,
// as quilldb and python3-dbfread both read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/json.h"
#include "tools/kill_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

class PackKillTest : public KillFixture {
 protected:
  // t.DBF (NAME C10, NOTE M): 45 records, each with a memo of its own text, every third one
  // deleted, and memo text left dead by rewrites so that the memo pack has work to do.
  void MakeTable() {
    table_ = Path("t.DBF");
    ASSERT_EQ(Run({"create", table_, "NAME,C,10,0", "NOTE,M"}).rc, 0);
    std::string input;
    for (int i = 1; i <= 45; ++i) {
      std::string note = "note of r" + std::to_string(i);
      for (int k = 0; k < i % 7; ++k)
        note += "\\r\\nline " + std::to_string(k) + " of r" + std::to_string(i);
      input += "{\"NAME\": \"r" + std::to_string(i) + "\", \"NOTE\": \"" + note +
               "\", \"_deleted\": " + (i % 3 == 0 ? "true" : "false") + "}\n";
    }
    const QuilldbResult appended = Run({"append", table_}, input);
    ASSERT_EQ(appended.rc, 0) << appended.err;
    for (int r = 1; r <= 45; r += 4) {
      const QuilldbResult rewritten =
          Run({"replace", table_, std::to_string(r)},
              "{\"NOTE\": \"rewritten note of r" + std::to_string(r) + "\"}");
      ASSERT_EQ(rewritten.rc, 0) << rewritten.err;
    }
    KeepPristine({"t.DBF", "t.DBT"});
  }

  std::vector<std::string> Theirs() { return KillFixture::Theirs("r['NAME'], r['NOTE']"); }
};

TEST_F(PackKillTest, KilledAtEveryFileChangingCallLeavesOldOrNewTableWithEveryMemo) {
  // LeakSanitizer cannot run under ptrace: a sanitizer build of quilldb traced by strace
  // would end with that error instead of the command's, so traced runs skip the leak check.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  ASSERT_EQ(Spawn({"strace", "-V"}, Path("strace.out")).code, 0)
      << "strace is needed (scripts/deps installs it)";
  MakeTable();
  const std::vector<std::string> oldOurs = Ours(), oldTheirs = Theirs();
  ASSERT_EQ(oldOurs.size(), 45u);
  ASSERT_EQ(oldTheirs.size(), 45u);
  // The packed table: the same lines without the deleted records.
  std::vector<std::string> newOurs, newTheirs;
  for (const auto& l : oldOurs) {
    if (l.find("\"_deleted\": false") != std::string::npos) newOurs.push_back(l);
  }
  for (const auto& l : oldTheirs) {
    if (l.find("false]") != std::string::npos) newTheirs.push_back(l);
  }
  ASSERT_EQ(newOurs.size(), 30u);

  const char* kCalls[] = {"openat", "write",    "pwrite64",  "ftruncate", "fsync",   "fdatasync",
                          "rename", "renameat", "renameat2", "unlink",    "unlinkat"};
  int kills = 0, oldSeen = 0, newSeen = 0;
  std::map<std::string, int> perCall;
  for (const char* call : kCalls) {
    for (int k = 1;; ++k) {
      Restore();
      const std::string inject =
          std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(k);
      const Exit e = Spawn({"strace", "-f", "-qq", "-o", "/dev/null", "-e", inject,
                            PAYQUILL_QUILLDB, "pack", table_},
                           Path("pristine/pack.out"));
      if (!e.killed) {
        ASSERT_EQ(e.code, 0) << call << " " << k;
        break;  // the pack makes fewer than k such calls
      }
      ++kills;
      ++perCall[call];
      SCOPED_TRACE(std::string("killed at ") + call + " #" + std::to_string(k));
      const std::vector<std::string> ours = Ours();  // opening finishes or undoes the pack
      EXPECT_FALSE(fs::exists(Path("t.$PJ")));
      const bool isOld = ours == oldOurs;
      EXPECT_TRUE(isOld || ours == newOurs);
      const std::vector<std::string> theirs = Theirs();
      EXPECT_TRUE(theirs == (isOld ? oldTheirs : newTheirs));
      (isOld ? oldSeen : newSeen)++;
      ASSERT_FALSE(HasFailure());
    }
  }
  std::string summary;
  for (const auto& [call, n] : perCall) summary += " " + call + "=" + std::to_string(n);
  std::printf("pack killed at %d calls (%d left the old table, %d the packed one):%s\n", kills,
              oldSeen, newSeen, summary.c_str());
  EXPECT_GT(perCall["pwrite64"], 40);
  EXPECT_GT(perCall["rename"] + perCall["renameat"] + perCall["renameat2"], 1);
  EXPECT_GT(newSeen, 0);
  EXPECT_GT(oldSeen, 0);
  // Unkilled, the pack leaves the packed table.
  Restore();
  ASSERT_EQ(Run({"pack", table_}).rc, 0);
  EXPECT_EQ(Ours(), newOurs);
  EXPECT_EQ(Theirs(), newTheirs);
}

}  // namespace
}  // namespace payquill::tools
