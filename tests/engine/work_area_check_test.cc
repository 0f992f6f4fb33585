// The work-area invariant checker: a walk through moves, locks and writes keeps every
// invariant, and each kind of broken state is reported.
#include "engine/work_area_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "engine/engine.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "engine_test_support.h"
#include "table_helpers.h"

namespace payquill {
namespace {

// Fixture with one empty table, PEOPLE, whose only field is NAME, C 5. The tests pass bare names
// to USE, so SetUp makes the table's directory the working directory. A fatal failure in SetUp
// keeps the test body from running.
class WorkAreaCheckTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(testing::CreateTable(Path("people.DBF"), {{"NAME", 'C', 5, 0}}));
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Tables the test left open are closed first, while the base fixture still stands.
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }
};

// Each step starts from the state the one before it left, so their order matters: the table starts
// empty and shared, and the three appends need the append lock taken ahead of them. Only the
// checker's list is judged. Refused moves such as GO 0 and GO 9 are steps like the others, because
// a refusal must leave a valid state too.
TEST_F(WorkAreaCheckTest, EveryStepOfAWalkKeepsTheInvariants) {
  ASSERT_TRUE(USE("people"));  // shared
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"open empty", [] {}},
      {"GoTop on empty", [] { GoTop(); }},
      {"SKIP on empty", [] { SKIP(1); }},
      {"ALock", [] { ALock(); }},
      {"append 1",
       [] {
         ClearRecord();
         testing::SetC("NAME", "a");
         Append();
       }},
      {"append 2",
       [] {
         ClearRecord();
         testing::SetC("NAME", "b");
         Append();
       }},
      {"append 3",
       [] {
         ClearRecord();
         Append();
       }},
      {"Unlock", [] { Unlock(); }},
      {"GoTop", [] { GoTop(); }},
      {"SKIP 1", [] { SKIP(1); }},
      {"SKIP past the end", [] { SKIP(5); }},
      {"SKIP at end", [] { SKIP(1); }},
      {"SKIP back past the start", [] { SKIP(-9); }},
      {"GoBottom", [] { GoBottom(); }},
      {"GO 0", [] { GO(0); }},
      {"GO 2", [] { GO(2); }},
      {"RLock", [] { RLock(); }},
      {"Replace",
       [] {
         // Needs record 2 current and locked, which the GO 2 and RLock steps arrange; a shared
         // table refuses the write otherwise.
         testing::SetC("NAME", "z");
         Replace();
       }},
      {"ALock refused under a record lock", [] { ALock(); }},
      {"UnlockRec", [] { UnlockRec(2); }},
      {"delete",
       [] {
         // UnlockRec(2) gave up the record lock, so it is taken again before the delete.
         RLock();
         DeleteRec();
         Unlock();
       }},
      {"hide deleted, GoTop",
       [] {
         // Record 2 is now deleted, so the SKIP from record 1 has to pass over it. The switch
         // stays on for the remaining steps.
         SetHideDeleted(true);
         GoTop();
         SKIP(1);
       }},
      {"reopen exclusive", [] { USE("people exclusive"); }},
      {"GO 9", [] { GO(9); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    const std::vector<std::string> problems = CheckWorkAreas();
    EXPECT_TRUE(problems.empty()) << name << ": " << ::testing::PrintToString(problems);
  }
  SetHideDeleted(false);
}

TEST_F(WorkAreaCheckTest, BrokenStatesAreReported) {
  // Exclusive use lets the loop append without ALock.
  ASSERT_TRUE(USE("people exclusive"));
  for (int i = 0; i < 3; ++i) {
    ClearRecord();
    Append();
  }
  GO(2);
  // The list must be empty here, or an older problem could pass for the detection of a break
  // below.
  ASSERT_TRUE(CheckWorkAreas().empty());
  TWorkArea& area = *CurrentArea();
  const std::vector<std::pair<const char*, std::function<void(TWorkArea&)>>> breaks = {
      {"record-lock state without a lock",
       [](TWorkArea& a) { a.lockState = LockState::kRecordLocks; }},
      {"locks listed without the state",
       [](TWorkArea& a) {
         a.recordLocks.push_back({2, -1});
       }},
      {"a record locked twice",
       [](TWorkArea& a) {
         a.lockState = LockState::kRecordLocks;
         // State and list agree here, so the duplicate entry is what the checker has to find.
         a.recordLocks = {{2, -1}, {2, -1}};
       }},
      {"past the count", [](TWorkArea& a) { a.dbf.currentRecord = 5; }},
      {"past the last without eof",
       [](TWorkArea& a) {
         // With three records, 4 is the end-of-file position and is valid only with eof on; the
         // entry before uses 5, which is out of range either way.
         a.dbf.currentRecord = 4;
         a.dbf.eof = false;
       }},
      {"record 0 without bof",
       [](TWorkArea& a) {
         a.dbf.currentRecord = 0;
         a.dbf.bof = false;
       }},
      {"short field buffer", [](TWorkArea& a) { a.buffer = a.buffer.first(a.buffer.size() - 1); }},
      {"count held without the append lock",
       [](TWorkArea& a) { a.countHeldUnderAppendLock = true; }},
      {"read-ahead beyond its buffer",
       [](TWorkArea& a) {
         a.readAheadFirst = 1;
         // One more than the buffer's size() cannot fit, even when the buffer is empty.
         a.readAheadCount = static_cast<std::uint32_t>(a.readAhead.size() + 1);
       }},
      {"slot holding another area", [](TWorkArea& a) { a.number = a.number == 1 ? 2 : 1; }},
  };
  // What the breaks change, put back after each.
  struct Saved {
    int number;
    // A span is only a view, so restoring it brings back the length and not any bytes. That is
    // enough, since the break merely shortens the view.
    std::span<std::uint8_t> buffer;
    LockState lockState;
    std::deque<RecordLock> recordLocks;
    bool countHeld;
    std::uint32_t readAheadFirst, readAheadCount, current;
    bool eof, bof;
  };
  const Saved saved{area.number,
                    area.buffer,
                    area.lockState,
                    area.recordLocks,
                    area.countHeldUnderAppendLock,
                    area.readAheadFirst,
                    area.readAheadCount,
                    area.dbf.currentRecord,
                    area.dbf.eof,
                    area.dbf.bof};
  for (const auto& [name, brk] : breaks) {
    brk(area);
    EXPECT_FALSE(CheckWorkAreas().empty()) << name;
    // Every saved field is put back whichever break ran. A new break that changes another field
    // needs that field in Saved too, or the check below stops the test.
    area.number = saved.number;
    area.buffer = saved.buffer;
    area.lockState = saved.lockState;
    area.recordLocks = saved.recordLocks;
    area.countHeldUnderAppendLock = saved.countHeld;
    area.readAheadFirst = saved.readAheadFirst;
    area.readAheadCount = saved.readAheadCount;
    area.dbf.currentRecord = saved.current;
    area.dbf.eof = saved.eof;
    area.dbf.bof = saved.bof;
    ASSERT_TRUE(CheckWorkAreas().empty()) << "after restoring from " << name;
  }
}

}  // namespace
}  // namespace payquill
