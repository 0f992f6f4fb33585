// append and replace with --index, killed at every system call that changes a file, in
// turn: the real quilldb program runs under strace, which sends SIGKILL at the K-th call of
// one kind, for every K the command makes. After each kill python3-dbfread must read the
// table, and every record must hold the values and the memo text of either its old or its
// new self (an appended record is whole or absent). The first program to read the indexes
// after the kill (`quilldb order`) must find them in step with the table: a kill between the
// record's write and its last index update leaves the table's index journal dirty, and that
// program rebuilds the indexes it lists before it reads them (counted and printed).
// `quilldb check` then finds every index in step and nothing left to finish. Both with the
// table shared and held exclusively by the killed program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kill_fixture.h"

namespace payquill::tools {
namespace {

std::string Note(int i) {
  std::string note = "note of r" + std::to_string(i);
  for (int k = 0; k < i % 4; ++k) note += "\\r\\nline " + std::to_string(k);
  return note;
}

class WriteKillTest : public KillFixture {
 protected:
  // t.DBF (NAME C10, AMT N8.2, NOTE M) with 12 records, each with its memo, and the
  // indexes name.ndx (NAME) and amt.ndx (AMT) in step with it.
  void MakeTable() {
    table_ = Path("t.DBF");
    ASSERT_EQ(Run({"create", table_, "NAME,C,10,0", "AMT,N,8,2", "NOTE,M"}).rc, 0);
    std::string input;
    for (int i = 1; i <= 12; ++i) {
      input += "{\"NAME\": \"r" + std::to_string(i) + "\", \"AMT\": " + std::to_string(i * 7 % 13) +
               ".5, \"NOTE\": \"" + Note(i) + "\"}\n";
    }
    ASSERT_EQ(Run({"append", table_}, input).rc, 0);
    ASSERT_EQ(Run({"index", table_, Path("name.ndx"), "NAME"}).rc, 0);
    ASSERT_EQ(Run({"index", table_, Path("amt.ndx"), "AMT"}).rc, 0);
    KeepPristine({"t.DBF", "t.DBT", "name.ndx", "amt.ndx"});
  }

  std::vector<std::string> Theirs() {
    return KillFixture::Theirs("r['NAME'], r['AMT'], r['NOTE']");
  }

  struct Kills {
    int total = 0;
    int finished = 0;      // kills that left a write for the next program to finish
    int staleIndexes = 0;  // kills after which quilldb check found an index out of step
  };

  // Whether the table's index journal says a write is under way.
  bool JournalDirty() {
    std::ifstream in(Path("t.@J@"), std::ios::binary);
    char state = 0;
    return in.get(state) && state != 0;
  }

  // Kills `args` (quilldb's arguments, standard input from `input`) at every file-changing
  // system call in turn; after each kill the table must be one of `allowed` (as Ours() and
  // Theirs() give it), and the indexes in step or put in step by a reindex. Prints the
  // counts.
  Kills KillAtEveryCall(
      const std::string& what, bool exclusive, const std::vector<std::string>& args,
      const std::string& input,
      const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>& allowed) {
    const std::string inputFile = Path("pristine/input.json");
    std::ofstream(inputFile) << input;
    const char* kCalls[] = {"openat", "write",    "pwrite64",  "ftruncate", "fsync",   "fdatasync",
                            "rename", "renameat", "renameat2", "unlink",    "unlinkat"};
    Kills kills;
    std::map<std::string, int> perCall;
    std::vector<int> seen(allowed.size(), 0);
    for (const char* call : kCalls) {
      for (int k = 1;; ++k) {
        Restore();
        std::vector<std::string> traced = {
            "strace",
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(k),
            PAYQUILL_QUILLDB};
        traced.insert(traced.end(), args.begin(), args.end());
        const Exit e = Spawn(traced, Path("pristine/run.out"), inputFile);
        if (!e.killed) {
          EXPECT_EQ(e.code, 0) << what << ": " << call << " " << k;
          break;  // the command makes fewer than k such calls
        }
        ++kills.total;
        ++perCall[call];
        SCOPED_TRACE(what + " killed at " + call + " #" + std::to_string(k));
        const std::vector<std::string> ours = Ours();
        const std::vector<std::string> theirs = Theirs();
        bool matched = false;
        for (std::size_t i = 0; i < allowed.size() && !matched; ++i) {
          if (ours == allowed[i].first && theirs == allowed[i].second) {
            matched = true;
            ++seen[i];
          }
        }
        std::string shown;
        for (const std::string& l : ours) shown += l + "\n";
        for (const std::string& l : theirs) shown += l + "\n";
        EXPECT_TRUE(matched) << shown;
        if (JournalDirty()) ++kills.finished;
        // (an exclusive program after an exclusive writer, which may have left the header's
        // count behind the records it appended)
        std::vector<std::string> order = {"order", table_, Path("name.ndx"), Path("amt.ndx")};
        if (exclusive) order.insert(order.begin() + 2, "--exclusive");
        const QuilldbResult ordered = Run(order);
        EXPECT_EQ(ordered.rc, 0) << ordered.err;
        EXPECT_EQ(SortedLines(ordered.out).size(), ours.size()) << "every record, once";
        // The reader left nothing to finish, and every index in step, with no reindex.
        const QuilldbResult checked = Run({"check", table_, Path("name.ndx"), Path("amt.ndx")});
        if (checked.rc != 0) ++kills.staleIndexes;
        EXPECT_EQ(checked.rc, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.err, "");
        EXPECT_FALSE(std::filesystem::exists(Path("t.@J@"))) << "the journal is left behind";
        if (HasFailure()) return kills;
      }
    }
    std::string summary;
    for (const auto& [call, n] : perCall) summary += " " + call + "=" + std::to_string(n);
    std::string states;
    for (int n : seen) states += " " + std::to_string(n);
    std::printf(
        "%s killed at %d calls (tables seen, in order of the allowed states:%s; writes finished "
        "by the next reader: %d; indexes found out of step: %d):%s\n",
        what.c_str(), kills.total, states.c_str(), kills.finished, kills.staleIndexes,
        summary.c_str());
    // Unkilled, the command gives the last allowed table.
    Restore();
    std::vector<std::string> plain = {PAYQUILL_QUILLDB};
    plain.insert(plain.end(), args.begin(), args.end());
    EXPECT_EQ(Spawn(plain, Path("pristine/run.out"), inputFile).code, 0);
    EXPECT_EQ(Ours(), allowed.back().first);
    EXPECT_EQ(Run({"check", table_, Path("name.ndx"), Path("amt.ndx")}).rc, 0);
    EXPECT_GT(seen.front(), 0);
    EXPECT_GT(seen.back(), 0);
    return kills;
  }

  // What the table holds, as Ours() and Theirs() read it.
  using TableState = std::pair<std::vector<std::string>, std::vector<std::string>>;

  // Kills indexed appends and rewrites of a table opened shared, or exclusively, at every
  // file-changing call.
  void KillAppendAndReplace(bool exclusive) {
    // LeakSanitizer cannot run under ptrace: traced runs skip the leak check.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ASSERT_EQ(Spawn({"strace", "-V"}, Path("strace.out")).code, 0)
        << "strace is needed (scripts/deps installs it)";
    MakeTable();
    auto state = [&] { return TableState{Ours(), Theirs()}; };
    const TableState before = state();
    ASSERT_EQ(before.first.size(), 12u);
    const std::vector<std::string> indexes = {"--index", Path("name.ndx"), Path("amt.ndx")};
    // quilldb's arguments for `command` on the table (and `recno`), as the test's variant opens it.
    auto args = [&](const char* command, std::vector<std::string> recno) {
      std::vector<std::string> a = {command, table_};
      a.insert(a.end(), recno.begin(), recno.end());
      if (exclusive) a.push_back("--exclusive");
      a.insert(a.end(), indexes.begin(), indexes.end());
      return a;
    };

    // append: two records, each with a memo, keeping both indexes in step. Either record
    // may be there or not, but only whole and in order.
    const std::string appended =
        "{\"NAME\": \"new1\", \"AMT\": 0.25, \"NOTE\": \"first new note\\r\\nof two lines\"}\n"
        "{\"NAME\": \"a0\", \"AMT\": 99.75, \"NOTE\": \"second new note\"}\n";
    std::vector<TableState> afterAppend = {before};
    {
      std::istringstream lines(appended);
      for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(Run(args("append", {}), line).rc, 0);
        afterAppend.push_back(state());
      }
      Restore();
    }
    const Kills appendKills =
        KillAtEveryCall("append", exclusive, args("append", {}), appended, afterAppend);
    ASSERT_FALSE(HasFailure());

    // replace: record 5 gets new values and a new memo; it is the old record or the new one.
    Restore();
    const std::string replaced = "{\"NAME\": \"changed\", \"AMT\": -3.5, \"NOTE\": \"replaced\"}";
    ASSERT_EQ(Run(args("replace", {"5"}), replaced).rc, 0);
    const TableState afterReplace = state();
    ASSERT_NE(afterReplace.first, before.first);
    const Kills replaceKills = KillAtEveryCall("replace", exclusive, args("replace", {"5"}),
                                               replaced, {before, afterReplace});
    EXPECT_GT(appendKills.total, 20);
    EXPECT_GT(replaceKills.total, 10);
    // Kills fell between a record's write and its last index update, and none of them left an
    // index out of step for the next program.
    EXPECT_GT(appendKills.finished, 0);
    EXPECT_GT(replaceKills.finished, 0);
    EXPECT_EQ(appendKills.staleIndexes, 0);
    EXPECT_EQ(replaceKills.staleIndexes, 0);
  }
};

TEST_F(WriteKillTest, SharedAppendAndReplaceKilledAtEveryCallLeaveWholeRecordsAndIndexesInStep) {
  KillAppendAndReplace(false);
}

TEST_F(WriteKillTest, ExclusiveAppendAndReplaceKilledAtEveryCallLeaveWholeRecordsAndIndexesInStep) {
  KillAppendAndReplace(true);
}

}  // namespace
}  // namespace payquill::tools
