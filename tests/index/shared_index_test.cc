// Two programs share a table and its index: real separate processes (index_helper.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/engine.h"
#include "engine/helper_process.h"
#include "engine/kestrel_error.h"
#include "engine/work_area_check.h"
#include "index/index_fixture.h"
#include "index/index_module.h"
#include "index/index_semaphore.h"
#include "index/slow_index_env.h"

namespace payquill {
namespace {

using testing::GetC;
using testing::HelperProcess;

class SharedIndexTest : public testing::IndexTest {
 protected:
  void AddShared(const std::string& last, double amount) {
    ASSERT_TRUE(ALock());
    Add(last, amount);
    Unlock();
  }
  std::string Semaphore() const { return Path("people.@S@"); }
  NdxHeader NdxHeaderOf(const std::string& name) {
    std::unique_ptr<NdxFile> f;
    EXPECT_TRUE(NdxFile::Open(platform::Env::Default(), Path(name), {}, &f).ok());
    const NdxHeader h = f ? f->header() : NdxHeader{};
    if (f) f->Close();
    return h;
  }
  // Whether the test folder's file system lets programs read optimistically.
  bool CoherentTempFolder() {
    std::unique_ptr<platform::File> f;
    if (platform::Env::Default().OpenFile(Path("people.DBF"), {platform::Access::kReadOnly}, &f) !=
        0) {
      return false;
    }
    std::uint64_t type = 0;
    return f->FileSystemType(&type) == 0 && CoherentFileSystem(type);
  }
  // *counts: how this program's optimistic read brackets went.
  void SeekWhileAnotherProgramMovesRecords(int rewrites, int slowWrites, int every, int pause,
                                           OptimisticReadCounts* counts);
  std::string Records(const std::vector<std::int64_t>& order) {
    std::string out = "ok";
    for (auto r : order) out += " " + std::to_string(r);
    return out;
  }
};

TEST_F(SharedIndexTest, OtherProgramsKeysAreSeenAfterTheHeaderReread) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  ASSERT_TRUE(std::filesystem::exists(Semaphore()));
  // Enough keys for splits, so that the other program's changes move blocks around.
  for (int i = 0; i < 60; ++i) AddShared("M" + std::to_string(100 + i), i);
  GoTop();
  EXPECT_EQ(GetC("LAST"), "M100      ");
  SKIP(5);
  EXPECT_EQ(RecNo(), 6);

  HelperProcess other;
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");
  ASSERT_EQ(other.Ask("append A1 1"), "ok 61");
  ASSERT_EQ(other.Ask("append M1055 2"), "ok 62");
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(other.Ask("append Z" + std::to_string(i) + " 3"), "ok " + std::to_string(63 + i));
  }
  ASSERT_EQ(other.Ask("rewrite 7 B7"), "ok");

  // The next skip re-reads the headers and continues from the same record (M105).
  SKIP(1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(GetC("LAST"), "M1055     ");
  SKIP(1);
  EXPECT_EQ(GetC("LAST"), "M107      ");
  std::vector<std::int64_t> want = {61, 7};
  for (int i = 0; i < 60; ++i) {
    if (i == 6) continue;
    want.push_back(i + 1);
    if (i == 5) want.push_back(62);
  }
  for (int i = 0; i < 40; ++i) want.push_back(63 + i);
  // Z0, Z1, Z10.. sort as text.
  std::sort(want.begin() + 61, want.end(), [](std::int64_t a, std::int64_t b) {
    return std::to_string(a - 63) < std::to_string(b - 63);
  });
  EXPECT_EQ(Order(), want);
  EXPECT_EQ(other.Ask("order"), Records(want));

  // The semaphore file stays while one program still has the index open.
  ASSERT_EQ(other.Ask("close"), "ok");
  EXPECT_TRUE(std::filesystem::exists(Semaphore()));
  CloseIndexes();
  EXPECT_FALSE(std::filesystem::exists(Semaphore()));
}

// Nodes this program has read (and may keep) must not outlive another program's change of
// them, also when that change leaves the root and the block count as they were.
TEST_F(SharedIndexTest, FindSeesAnotherProgramsRewriteOfALeaf) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  for (int i = 0; i < 60; ++i) AddShared("M" + std::to_string(100 + i), i);
  for (int i = 0; i < 60; ++i) {
    Find("M" + std::to_string(100 + i));
    ASSERT_TRUE(Found()) << i;
    ASSERT_EQ(RecNo(), i + 1);
  }
  const NdxHeader before = NdxHeaderOf("last.ndx");

  HelperProcess other;
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");
  ASSERT_EQ(other.Ask("rewrite 7 N7"), "ok");  // moves between leaves
  ASSERT_EQ(other.Ask("rewrite 30 L30"), "ok");
  const NdxHeader after = NdxHeaderOf("last.ndx");
  ASSERT_EQ(after.rootBlock, before.rootBlock);
  ASSERT_EQ(after.nextFreeBlock, before.nextFreeBlock);

  Find("M106");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_FALSE(Found());
  Find("M129");
  EXPECT_FALSE(Found());
  Find("N7");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 7);
  Find("L30");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 30);
  for (int i = 0; i < 60; ++i) {
    if (i == 6 || i == 29) continue;
    Find("M" + std::to_string(100 + i));
    ASSERT_TRUE(Found()) << i;
    ASSERT_EQ(RecNo(), i + 1);
  }

  // And again after this program's own rewrite, which the other program must see.
  GO(7);
  ASSERT_TRUE(RLock());
  testing::SetC("LAST", "A0");
  Replace();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  Unlock();
  std::vector<std::int64_t> want = Order();
  EXPECT_EQ(want.front(), 7);
  EXPECT_EQ(other.Ask("order"), Records(want));
  ASSERT_EQ(other.Ask("close"), "ok");
}

TEST_F(SharedIndexTest, FindReachesRecordsAnotherProgramAppended) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  for (int i = 0; i < 5; ++i) AddShared("M" + std::to_string(100 + i), i);
  Find("M102");
  ASSERT_TRUE(Found());

  HelperProcess other;
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");
  ASSERT_EQ(other.Ask("append K1 1"), "ok 6");
  ASSERT_EQ(other.Ask("append Z1 1"), "ok 7");
  Find("Z1");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 7);
  EXPECT_EQ(GetC("LAST"), "Z1        ");
  ASSERT_EQ(other.Ask("append Y1 1"), "ok 8");
  Find("ZZ");  // past every key: after the last record, counting the new ones
  EXPECT_FALSE(Found());
  EXPECT_EQ(RecNo(), 9);
  EXPECT_TRUE(dEOF());
  ASSERT_EQ(other.Ask("close"), "ok");
}

// One program appends record after record while this one seeks them: every seek finds a key
// whose record was complete in the file before the seek began, lands on that record, and
// reports no error; a key not found yet is one whose record was not yet there.
TEST_F(SharedIndexTest, SeeksWhileAnotherProgramAppendsFindEveryRecordItHolds) {
  constexpr int kAppends = 1500;
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  AddShared("A", 0);
  HelperProcess other;
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");
  other.Send("appendmany P " + std::to_string(kAppends));
  int found = 0;
  for (int seek = 0; seek < 4 * kAppends; ++seek) {
    const int i = (seek * 7919) % kAppends;
    char name[16];
    std::snprintf(name, sizeof name, "P%05d", i);
    const std::int64_t before = RecCount();
    Find(name);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    if (Found()) {
      ++found;
      ASSERT_EQ(RecNo(), 2 + i) << name;
      ASSERT_EQ(GetC("LAST"), std::string(name) + "    ") << name;
      ASSERT_EQ(testing::GetReal("AMOUNT"), i) << name;
    } else {
      // Record 2 + i is appended before its key; the one after it only after that key.
      ASSERT_LT(before, 3 + i) << name << " not found with " << before << " records";
      ASSERT_TRUE(dEOF());
    }
  }
  ASSERT_EQ(other.Answer(), "ok " + std::to_string(1 + kAppends));
  for (int i = 0; i < kAppends; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%05d", i);
    Find(name);
    ASSERT_TRUE(Found()) << name;
    ASSERT_EQ(RecNo(), 2 + i);
  }
  // GO on a shared index outside a bracket leaves the position to be found by the move
  // after it: SKIP goes on in key order from the record, in both directions.
  Find("ZZ");
  ASSERT_TRUE(dEOF());
  GO(2 + 700);
  EXPECT_FALSE(dEOF());
  SKIP(1);
  EXPECT_EQ(GetC("LAST"), "P00701    ");
  GO(2 + 700);
  SKIP(-1);
  EXPECT_EQ(GetC("LAST"), "P00699    ");
  GO(1);
  SKIP(-1);
  EXPECT_TRUE(dBOF());
  ASSERT_EQ(other.Ask("close"), "ok");
  RecordProperty("found_while_appending", found);
}

// A program that ended inside a read bracket leaves its count in the semaphore file, but
// not its lock: the writer sees that no living program is reading and goes on at once.
TEST_F(SharedIndexTest, CrashedReaderDoesNotBlockTheWriter) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  {
    HelperProcess crashed;
    ASSERT_EQ(crashed.Ask("open " + dir_.string() + " people last"), "ok");
    ASSERT_EQ(crashed.Ask("readbracket"), "ok");
    crashed.Send("crash");
    EXPECT_EQ(crashed.Wait(), 0);
  }
  SetIndexWriterTimeout(18);  // a wait would fail after about a second
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  ASSERT_TRUE(ALock());
  ClearRecord();
  testing::SetC("LAST", "X");
  EXPECT_NO_THROW(Append());
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(RecCount(), 1);
  Unlock();
  CloseIndexes();
  EXPECT_FALSE(std::filesystem::exists(Semaphore()));  // the crashed program no longer counts
  SetIndexWriterTimeout(1820);
}

// The program's end destroys the engine with the table and its expression index still open:
// the index's compiled key is released while the expression module's state still exists
// (the sanitizer build reports a use after free otherwise, and the helper fails).
TEST_F(SharedIndexTest, ProgramEndingWithAnIndexOpenEndsCleanly) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  HelperProcess other;
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");
  ASSERT_EQ(other.Ask("append A1 1"), "ok 1");
  other.Send("leave");
  EXPECT_EQ(other.Wait(), 0);
}

// The writer's wait for a living reader pauses through the platform seam: with pauses that
// cost nothing the full wait (1820 ticks, about 100 seconds) passes at once, measured by the
// seam's own clock.
TEST_F(SharedIndexTest, WriterWaitForALivingReaderPausesThroughThePlatformSeam) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  HelperProcess reader;
  ASSERT_EQ(reader.Ask("open " + dir_.string() + " people last"), "ok");
  ASSERT_EQ(reader.Ask("readbracket"), "ok");
  env_.SetInstantSleep(true);
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  ASSERT_TRUE(ALock());
  ClearRecord();
  testing::SetC("LAST", "X");
  EXPECT_THROW(Append(), EKestrelError);
  EXPECT_EQ(ErrorCode(), 1202);
  EXPECT_EQ(ErrorMsg().rfind("101 second timeout, cannot read: " + Semaphore(), 0), 0u)
      << ErrorMsg();
  EXPECT_GE(env_.SleptMicroseconds(), 99'000'000u);
  EXPECT_GT(env_.Sleeps(), 0);
  EXPECT_EQ(RecCount(), 0);  // nothing was written
  Unlock();
  CloseIndexes();
  EXPECT_TRUE(std::filesystem::exists(Semaphore()));  // the reader still counts
  reader.Send("crash");
  EXPECT_EQ(reader.Wait(), 0);
}

// Between two operations no index bracket stays open, whether the operation succeeded or
// failed, so another program's writer never waits for this one.
TEST_F(SharedIndexTest, NoBracketStaysOpenBetweenOperations) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"Find in an empty table", [] { Find("X"); }},
      {"append", [this] { AddShared("M1", 1); }},
      {"appends",
       [this] {
         for (int i = 2; i < 40; ++i) AddShared("M" + std::to_string(i), i);
       }},
      {"Find a key", [] { Find("M7"); }},
      {"Find a missing key", [] { Find("Q"); }},
      {"GoTop", [] { GoTop(); }},
      {"SKIP", [] { SKIP(3); }},
      {"SKIP back past the start", [] { SKIP(-50); }},
      {"GoBottom", [] { GoBottom(); }},
      {"SKIP past the end", [] { SKIP(2); }},
      {"GO", [] { GO(5); }},
      {"rewrite under the record lock",
       [] {
         RLock();
         testing::SetC("LAST", "A5");
         Replace();
         Unlock();
       }},
      {"rewrite refused without the lock",
       [] {
         GO(6);
         testing::SetC("LAST", "A6");
         Replace();
       }},
      {"append refused without the lock",
       [] {
         ClearRecord();
         Append();
       }},
      {"natural order", [] { Set_Order_To(0); }},
      {"index order again", [] { Set_Order_To(1); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    const std::vector<std::string> brackets = CheckIndexBrackets();
    EXPECT_TRUE(brackets.empty()) << name << ": " << ::testing::PrintToString(brackets);
    const std::vector<std::string> areas = CheckWorkAreas();
    EXPECT_TRUE(areas.empty()) << name << ": " << ::testing::PrintToString(areas);
  }
}

TEST_F(SharedIndexTest, ExclusiveTableNeverCreatesASemaphoreFile) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  Add("A", 1);
  EXPECT_FALSE(std::filesystem::exists(Semaphore()));
}

// This program read record 7 and changed it in its buffer while the other program rewrote
// the record's key. The rewrite here keeps the other program's key, in the record and in
// the index; a key both programs changed keeps the stored one.
TEST_F(SharedIndexTest, RewriteMergesWithAnotherProgramsKeyChangeAndTheIndexFollows) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  for (int i = 0; i < 60; ++i) AddShared("M" + std::to_string(100 + i), i);
  HelperProcess other;
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");

  // Disjoint: the amount here, the key there.
  GO(7);
  testing::SetReal("AMOUNT", 700);
  ASSERT_EQ(other.Ask("rewrite 7 N7"), "ok");
  ASSERT_TRUE(RLock());
  Replace();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  Unlock();
  EXPECT_TRUE(ReplaceConflicts().empty());
  GO(7);
  EXPECT_EQ(GetC("LAST"), "N7        ");
  EXPECT_EQ(testing::GetReal("AMOUNT"), 700);
  Find("N7");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 7);
  Find("M106");
  EXPECT_FALSE(Found());

  // Both changed the key: the stored key stays and the index has it alone.
  GO(8);
  testing::SetC("LAST", "A8");
  ASSERT_EQ(other.Ask("rewrite 8 Z8"), "ok");
  ASSERT_TRUE(RLock());
  Replace();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  Unlock();
  EXPECT_EQ(ReplaceConflicts(), std::vector<int>{FieldNo("LAST")});
  EXPECT_EQ(GetC("LAST"), "Z8        ");
  Find("A8");
  EXPECT_FALSE(Found());
  Find("Z8");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 8);
  const std::vector<std::int64_t> want = Order();
  EXPECT_EQ(want.size(), 60u);
  EXPECT_EQ(want.back(), 8);
  EXPECT_EQ(other.Ask("order"), Records(want));
  ASSERT_EQ(other.Ask("close"), "ok");
}

// The other program makes `rewrites` rewrites, each moving a record to a new key somewhere
// in the index (leaves split as keys pile up; each of its index writes takes `slowWrites`
// microseconds more, and it pauses `pause` microseconds after every `every` rewrites when
// `every` > 0), while this one seeks. Every seek reports no error; a key present throughout
// is never missed and lands on its record; a key found is the key of the record it lands on.
// Afterwards each moving record is found under its last key and under none of its earlier
// ones. Both kinds of read bracket run this (PAYQUILL_LOCKED_READS counts every reader); on a
// local disk most of the seeks here end in an optimistic bracket.
void SharedIndexTest::SeekWhileAnotherProgramMovesRecords(int rewrites, int slowWrites, int every,
                                                          int pause, OptimisticReadCounts* result) {
  constexpr int kStable = 200;  // records 1..200, never changed
  constexpr int kMoving = 100;  // records 201..300, rewritten by the other program
  constexpr int kMaxSeeks = 2'000'000;
  const auto key = [](const char* format, int n) {
    char name[16];
    std::snprintf(name, sizeof name, format, n);
    return std::string(name);
  };
  const auto stableKey = [&](int j) { return key("K%05dS", j * 500 + 250); };
  const auto movedKey = [&](int i) { return key("K%05dC", (i * 7919) % 100000); };
  NewIndex("last.ndx", 'C', 10, "LAST");
  // Index reads here and index writes there take a while, so that the other program's
  // rewrites often fall inside this one's seeks.
  testing::SlowIndexEnv slow(env_, 50, 200);
  TheEngine().SetEnv(&slow);
  struct Restore {  // the files opened through it are closed before it goes
    platform::Env* env;
    ~Restore() {
      CloseAllWorkAreas();
      TheEngine().SetEnv(env);
    }
  } restore{&env_};
  ASSERT_TRUE(USE("people"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  for (int j = 0; j < kStable; ++j) AddShared(stableKey(j), j);
  for (int m = 0; m < kMoving; ++m) AddShared(key("K%05dI", m * 1000 + 500), m);
  HelperProcess other;
  ASSERT_EQ(other.Ask("slowwrites " + std::to_string(slowWrites)), "ok");
  ASSERT_EQ(other.Ask("open " + dir_.string() + " people last"), "ok");
  other.Send("churn " + std::to_string(kStable + 1) + " " + std::to_string(kMoving) + " " +
             std::to_string(rewrites) + " " + std::to_string(every) + " " + std::to_string(pause));
  // Seeks go on until the other program's last key is there (its last rewrite is done).
  int movedFound = 0;
  int seeks = 0;
  for (int seek = 0; seek < kMaxSeeks; ++seek, ++seeks) {
    if (seek % 64 == 63) {
      Find(movedKey(rewrites - 1));
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      if (Found()) break;
    } else if (seek % 2 == 0) {
      const int j = (seek * 37) % kStable;
      const std::string name = stableKey(j);
      Find(name);
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      ASSERT_TRUE(Found()) << name << " missed at seek " << seek;
      ASSERT_EQ(RecNo(), j + 1) << name;
      ASSERT_EQ(GetC("LAST"), name + "   ");
    } else {
      const int i = (seek * 7907) % rewrites;
      const std::string name = movedKey(i);
      Find(name);
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      if (!Found()) continue;
      ++movedFound;
      ASSERT_EQ(RecNo(), kStable + 1 + i % kMoving) << name;
      ASSERT_EQ(GetC("LAST"), name + "   ") << name << " found on another key";
    }
  }
  ASSERT_EQ(other.Answer(), "ok " + std::to_string(rewrites));
  for (int i = 0; i < rewrites; ++i) {
    const std::string name = movedKey(i);
    Find(name);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    const bool last = i >= rewrites - kMoving;
    ASSERT_EQ(Found(), last) << name;
    if (last) ASSERT_EQ(RecNo(), kStable + 1 + i % kMoving) << name;
  }
  for (int j = 0; j < kStable; ++j) {
    Find(stableKey(j));
    ASSERT_TRUE(Found());
    ASSERT_EQ(RecNo(), j + 1);
  }
  const OptimisticReadCounts counts = CurrentOptimisticReadCounts();
  if (std::getenv("PAYQUILL_LOCKED_READS") != nullptr) {
    EXPECT_EQ(counts.stood + counts.redone, 0u);
  } else if (CoherentTempFolder()) {
    EXPECT_GT(counts.stood, static_cast<std::uint64_t>(seeks / 2));
  }
  RecordProperty("seeks", seeks);
  RecordProperty("moved_keys_found", movedFound);
  RecordProperty("optimistic_stood", static_cast<int>(counts.stood));
  RecordProperty("optimistic_redone", static_cast<int>(counts.redone));
  RecordProperty("optimistic_without_call", static_cast<int>(counts.stoodWithoutCall));
  *result = counts;
  ASSERT_EQ(other.Ask("close"), "ok");
}

// Without pause, each index write slowed, so that rewrites often fall inside seeks.
TEST_F(SharedIndexTest, SeeksWhileAnotherProgramMovesRecordsBetweenKeysCheckEveryResult) {
  OptimisticReadCounts counts;
  SeekWhileAnotherProgramMovesRecords(3000, 200, 0, 0, &counts);
}

// The other program rewrites now and then, each rewrite quick: in the quiet between them
// this one's seeks end without a system call, and each rewrite falls among such seeks.
TEST_F(SharedIndexTest, SeeksEndingWithoutASystemCallSeeEveryRewriteNowAndThen) {
  if (std::getenv("PAYQUILL_LOCKED_READS") != nullptr) {
    GTEST_SKIP() << "every reader counted: the test above covers it";
  }
  OptimisticReadCounts counts;
  ASSERT_NO_FATAL_FAILURE(SeekWhileAnotherProgramMovesRecords(1000, 0, 1, 2000, &counts));
#if defined(__x86_64__) || defined(__i386__)
  if (CoherentTempFolder()) EXPECT_GT(counts.stoodWithoutCall, 0u);
#endif
}

}  // namespace
}  // namespace payquill
