// A writer killed between a record's write and its index updates leaves the table's index
// journal dirty and its indexes behind the table. The next program to use the indexes must
// rebuild them before it reads them, whichever way it comes to them: a read bracket, a move
// outside any bracket, a write, opening them while another program is logged in, an
// exclusive open. And a program killed while rebuilding leaves the journal for the next.
// The killed programs are the real quilldb under strace; the next program is this one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_module.h"
#include "index/index_semaphore.h"
#include "platform/env.h"
#include "tools/json.h"
#include "tools/kill_fixture.h"
#include "tools/quilldb_record.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

class JournalFinishTest : public KillFixture {
 protected:
  void SetUp() override {
    KillFixture::SetUp();
    // LeakSanitizer cannot run under ptrace: traced runs skip the leak check.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ASSERT_EQ(Spawn({"strace", "-V"}, Path("strace.out")).code, 0)
        << "strace is needed (scripts/deps installs it)";
    table_ = Path("t.DBF");
    ASSERT_EQ(Run({"create", table_, "NAME,C,10,0", "AMT,N,8,2"}).rc, 0);
    std::string input;
    for (int i = 1; i <= 12; ++i) {
      input += "{\"NAME\": \"r" + std::to_string(i) + "\", \"AMT\": " + std::to_string(i * 7 % 13) +
               ".5}\n";
    }
    ASSERT_EQ(Run({"append", table_}, input).rc, 0);
    ASSERT_EQ(Run({"index", table_, Path("name.ndx"), "NAME"}).rc, 0);
    ASSERT_EQ(Run({"index", table_, Path("amt.ndx"), "AMT"}).rc, 0);
    KeepPristine({"t.DBF", "name.ndx", "amt.ndx"});
    StartEngine();
    expr::StartExprModule();
  }

  bool JournalDirty() {
    std::ifstream in(Path("t.@J@"), std::ios::binary);
    char state = 0;
    return in.get(state) && state != 0;
  }

  // Runs quilldb append of the record "new1" (0.25) with both indexes, killed at its
  // `when`-th write to `file`.
  void KillWriter(bool exclusive, const std::string& file, int when) {
    std::ofstream(Path("pristine/new.json")) << "{\"NAME\": \"new1\", \"AMT\": 0.25}\n";
    std::vector<std::string> args = {"strace",
                                     "-f",
                                     "-qq",
                                     "-o",
                                     "/dev/null",
                                     "-P",
                                     file,
                                     "-e",
                                     "trace=pwrite64",
                                     "-e",
                                     "inject=pwrite64:signal=KILL:when=" + std::to_string(when),
                                     PAYQUILL_QUILLDB,
                                     "append",
                                     table_};
    if (exclusive) args.push_back("--exclusive");
    for (const char* a : {"--index", "name.ndx", "amt.ndx"}) {
      args.push_back(a == std::string("--index") ? a : Path(a));
    }
    ASSERT_TRUE(Spawn(args, Path("pristine/run.out"), Path("pristine/new.json")).killed);
  }

  // The table's record count as its header says.
  int HeaderCount() {
    const std::string dbf = Bytes(Path("t.DBF"));
    return dbf.size() < 8 ? -1 : static_cast<unsigned char>(dbf[4]);
  }

  // The writer killed at its first write to name.ndx: the record is in the table, neither
  // index has its key.
  void KillWriterAfterRecordWrite(bool exclusive) {
    KillWriter(exclusive, Path("name.ndx"), 1);
    ASSERT_TRUE(JournalDirty());
    // The indexes are as they were, the table is one record longer.
    EXPECT_EQ(Bytes(Path("name.ndx")), Bytes(Path("pristine/name.ndx")));
    EXPECT_EQ(Bytes(Path("amt.ndx")), Bytes(Path("pristine/amt.ndx")));
    // (The header's count is written when the table closes: the file's length tells.)
    const std::string dbf = Bytes(Path("t.DBF"));
    ASSERT_GE(dbf.size(), 12u);
    const auto byte = [&](int i) {
      return static_cast<std::size_t>(static_cast<unsigned char>(dbf[i]));
    };
    const std::size_t headerLength = byte(8) | byte(9) << 8;
    const std::size_t recordLength = byte(10) | byte(11) << 8;
    EXPECT_GE(dbf.size(), headerLength + 13 * recordLength) << "the new record";
  }

  // Opens the table (shared unless `exclusive`) with name.ndx and amt.ndx, in this process.
  void OpenHere(bool exclusive) {
    SetErrorCode(0);
    ASSERT_TRUE(UseFile(table_, {.exclusive = exclusive})) << ErrorMsg();
    SetIndexTo(IndexName::Path(Path("name.ndx")), 1);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    SetIndexTo(IndexName::Path(Path("amt.ndx")), 2);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    Set_Order_To(1);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  }

  // The record whose NAME is `name`, found through name.ndx (0 when not found).
  static std::int64_t Found(const std::string& name) {
    Set_Order_To(1);
    Find(name);
    return ErrorCode() == 0 && payquill::Found() ? RecNo() : 0;
  }

  // After the program in this process closed: nothing left to finish, every index in step,
  // neither the journal nor the semaphore file left behind.
  void ExpectAllInStep() {
    const QuilldbResult checked = Run({"check", table_, Path("name.ndx"), Path("amt.ndx")});
    EXPECT_EQ(checked.rc, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.err, "") << "the write was left unfinished";
    EXPECT_FALSE(fs::exists(Path("t.@J@")));
    EXPECT_FALSE(fs::exists(Path("t.@S@")));
  }
};

// What the program in this process does first after the kill, and what it must find.
struct NextProgram {
  const char* what;
  bool exclusive;      // the killed writer and this program hold the table exclusively
  bool openBefore;     // this program had the indexes open before the writer was killed
  bool otherLoggedIn;  // another program is logged in to the semaphore meanwhile
  std::function<void()> act;
};

TEST_F(JournalFinishTest, TheNextProgramFinishesAKilledWriteBeforeItReadsTheIndexes) {
  ScopedReportImmediately quiet(false);
  const std::vector<NextProgram> cases = {
      {"a read bracket (Find)", false, true, false, [] { EXPECT_EQ(Found("new1"), 13); }},
      {"moves outside any bracket (GoTop, SKIP)", false, true, false,
       [] {
         Set_Order_To(1);
         std::vector<std::string> names;
         for (GoTop(); ErrorCode() == 0 && !dEOF(); SKIP(1)) {
           std::string text = GetTextSlot(FieldAddress(1));
           text.resize(text.find_last_not_of(' ') + 1);
           names.push_back(text);
         }
         EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
         ASSERT_EQ(names.size(), 13u);
         EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
         std::string shown;
         for (const std::string& n : names) shown += "[" + n + "]";
         EXPECT_NE(std::find(names.begin(), names.end(), "new1"), names.end()) << shown;
       }},
      {"a write (Append)", false, true, false,
       [] {
         std::string why;
         const auto object = ParseJsonObject("{\"NAME\": \"next1\", \"AMT\": 3}", &why);
         ASSERT_TRUE(object) << why;
         ClearRecord();
         ASSERT_TRUE(PutRecordObject(*object, &why)) << why;
         ASSERT_TRUE(ALock());
         Append();
         EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
         Unlock();
         EXPECT_EQ(Found("new1"), 13);
         EXPECT_EQ(Found("next1"), 14);
       }},
      {"opening the indexes while another program is logged in", false, false, true,
       [] { EXPECT_EQ(Found("new1"), 13); }},
      {"opening the indexes alone", false, false, false, [] { EXPECT_EQ(Found("new1"), 13); }},
      {"an exclusive open", true, false, false, [] { EXPECT_EQ(Found("new1"), 13); }},
  };
  for (const NextProgram& next : cases) {
    SCOPED_TRACE(next.what);
    Restore();
    StartEngine();
    expr::StartExprModule();
    std::unique_ptr<IndexSemaphore> other;
    if (next.otherLoggedIn) {
      other = std::make_unique<IndexSemaphore>(
          platform::Env::Default(), Path("t.@S@"), SemaphoreOptions{}, [] { return true; }, [] {});
      ASSERT_TRUE(other->Login().ok());
    }
    if (next.openBefore) OpenHere(next.exclusive);
    KillWriterAfterRecordWrite(next.exclusive);
    if (!next.openBefore) OpenHere(next.exclusive);
    next.act();
    CloseDatabases();
    if (other) {
      ASSERT_TRUE(other->Logout().ok());
    }
    ExpectAllInStep();
    if (HasFailure()) return;
  }
}

TEST_F(JournalFinishTest, AnExclusiveWriterKilledBeforeWritingItsCountLeavesTheIndexesInStep) {
  // The record and its keys are written and the journal is clean, but the header's count is
  // written only when an exclusive table closes: the next exclusive open keeps the record
  // (as a shared open would), and its indexes name no record the table lacks.
  ScopedReportImmediately quiet(false);
  KillWriter(true, table_, 2);
  ASSERT_FALSE(JournalDirty());
  ASSERT_TRUE(fs::exists(Path("t.@J@")));
  ASSERT_EQ(HeaderCount(), 12);
  OpenHere(true);
  EXPECT_EQ(RecCount(), 13);
  EXPECT_EQ(Found("new1"), 13);
  CloseDatabases();
  EXPECT_EQ(HeaderCount(), 13);
  ExpectAllInStep();
}

TEST_F(JournalFinishTest, AProgramKilledWhileFinishingLeavesTheWriteToTheNext) {
  KillWriterAfterRecordWrite(false);
  // The state the killed writer left, put back before every kill of the finishing program.
  fs::create_directories(Path("dirty"));
  for (const char* f : {"t.DBF", "name.ndx", "amt.ndx", "t.@J@"}) {
    fs::copy_file(Path(f), Path(std::string("dirty/") + f));
  }
  ScopedReportImmediately quiet(false);
  int kills = 0;
  int cutShort = 0;  // kills after the rebuild had begun and before the journal was clean
  for (const char* call : {"pwrite64", "ftruncate"}) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string("check killed at ") + call + " #" + std::to_string(k));
      for (const char* f : {"t.DBF", "name.ndx", "amt.ndx", "t.@J@"}) {
        fs::copy_file(Path(std::string("dirty/") + f), Path(f),
                      fs::copy_options::overwrite_existing);
      }
      fs::remove(Path("t.@S@"));
      const Exit e =
          Spawn({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                 std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(k),
                 PAYQUILL_QUILLDB, "check", table_, Path("name.ndx"), Path("amt.ndx")},
                Path("pristine/run.out"));
      if (!e.killed) {
        EXPECT_EQ(e.code, 0);
        break;
      }
      ++kills;
      const bool touched = Bytes(Path("name.ndx")) != Bytes(Path("dirty/name.ndx")) ||
                           Bytes(Path("amt.ndx")) != Bytes(Path("dirty/amt.ndx"));
      if (touched && JournalDirty()) ++cutShort;
      // The next program finishes it: check names what it rebuilt (if anything was left) and
      // finds every index in step.
      StartEngine();
      const QuilldbResult checked = Run({"check", table_, Path("name.ndx"), Path("amt.ndx")});
      EXPECT_EQ(checked.rc, 0) << checked.out << checked.err;
      EXPECT_FALSE(fs::exists(Path("t.@J@")));
      StartEngine();
      expr::StartExprModule();
      OpenHere(false);
      EXPECT_EQ(Found("new1"), 13);
      CloseDatabases();
      if (HasFailure()) return;
    }
  }
  std::printf("the finishing program killed at %d calls, %d of them in the middle of a rebuild\n",
              kills, cutShort);
  EXPECT_GT(cutShort, 0);
}

}  // namespace
}  // namespace payquill::tools
