// Locks between real separate processes (the helper program), and the lock bookkeeping of
// one work area.
#include "engine/locks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/navigation.h"
#include "engine/pack.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "engine_test_support.h"
#include "helper_process.h"
#include "table_helpers.h"

namespace payquill {
namespace {

using testing::HelperProcess;

// Every test starts from an empty table in checks.DBF whose records are 29 bytes long: one flag
// byte, then ID (2), SEQ (6) and NAME (20).
class LockTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    table_ = Path("checks.DBF");
    ASSERT_TRUE(testing::CreateTable(
        table_, {{"ID", 'N', 2, 0}, {"SEQ", 'N', 6, 0}, {"NAME", 'C', 20, 0}}));
  }
  // The areas are closed first, so no table is still open when the base fixture tears down.
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }
  // Appends n records with ID 1, SEQ 1 to n and NAME "P1-1", "P1-2" and so on. The exclusive open
  // lets Append run without an append lock. The table is closed again at the end, so each test
  // chooses its own open mode.
  void Fill(int n) {
    ASSERT_TRUE(USE(table_ + " exclusive"));
    for (int i = 1; i <= n; ++i) {
      ClearRecord();
      testing::SetInt("ID", 1);
      testing::SetInt("SEQ", i);
      testing::SetC("NAME", "P1-" + std::to_string(i));
      Append();
    }
    USE("");
  }
  std::string table_;
};

TEST_F(LockTest, RecordLockRangeFollowsHeaderAndRecordLength) {
  // Header 32 * 4 + 1 = 129, record length 1 + 2 + 6 + 20 = 29.
  Fill(3);
  ASSERT_TRUE(USE(table_));
  // Record n starts at header + (n - 1) * length, so record 3 is at 129 + 58 = 187; kLockBase is
  // added on top of that.
  EXPECT_EQ(RecordLockOffset(*CurrentArea(), 3), kLockBase + 129 + 2 * 29);
}

TEST_F(LockTest, SecondProcessRecordLockFailsOnSameRecordOnly) {
  Fill(3);
  ASSERT_TRUE(USE(table_));
  GO(2);
  ASSERT_TRUE(RLock());
  EXPECT_TRUE(IsLocked(2));
  HelperProcess other;
  // The helper answers an open with the result and then the error code: "ok 1 0" is a success, "ok
  // 0 32" a refusal with error 32.
  ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
  // The "ok" only says that the command was carried out; the 0 after it is the refused lock.
  EXPECT_EQ(other.Ask("rlock 2"), "ok 0");
  EXPECT_EQ(other.Ask("rlock 3"), "ok 1");
  // And the other way round: the helper's lock on 3 blocks ours.
  GO(3);
  EXPECT_FALSE(RLock());
  EXPECT_NE(LastLockError(), 0);
  // The refused attempt on record 3 left the lock on 2 in place. UnlockRec goes by its argument,
  // not by the current record, which is 3 here.
  ASSERT_TRUE(UnlockRec(2));
  EXPECT_FALSE(IsLocked(2));
  EXPECT_EQ(other.Ask("rlock 2"), "ok 1");
  EXPECT_EQ(other.Ask("unlock"), "ok 1");
  EXPECT_TRUE(RLock());  // record 3 is free again
}

TEST_F(LockTest, AppendLockContentionBetweenProcesses) {
  Fill(1);
  ASSERT_TRUE(USE(table_));
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
  ASSERT_EQ(other.Ask("alock"), "ok 1");
  EXPECT_FALSE(ALock());
  // Record locks and the append lock never block each other.
  GO(1);
  EXPECT_TRUE(RLock());
  // The record lock has to go before the next ALock, because an area that holds record locks is
  // refused the append lock.
  Unlock();
  EXPECT_EQ(other.Ask("unlock"), "ok 1");
  EXPECT_TRUE(ALock());
  EXPECT_TRUE(ALock());  // held once
  EXPECT_EQ(other.Ask("alock"), "ok 0");
  // One Unlock is enough after two successful ALock calls, since the second took nothing more; the
  // helper's lock on the next line proves it.
  Unlock();
  EXPECT_EQ(other.Ask("alock"), "ok 1");
}

TEST_F(LockTest, ExclusiveOpenAndSharedOpenExcludeEachOther) {
  Fill(1);
  {
    // The block ends the helper's life, and its shared open with it. Otherwise the exclusive open
    // further down would be refused like the one in here.
    HelperProcess other;
    ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
    EXPECT_FALSE(USE(table_ + " exclusive"));
    EXPECT_EQ(ErrorCode(), 32);
  }
  ASSERT_TRUE(USE(table_ + " exclusive"));
  HelperProcess other;
  EXPECT_EQ(other.Ask("use " + table_), "ok 0 32");
  EXPECT_EQ(other.Ask("use " + table_ + " exclusive"), "ok 0 32");
}

TEST_F(LockTest, PackFailsQuietlyWhileAnotherProcessHasTheTableOpen) {
  Fill(3);
  ASSERT_TRUE(USE(table_));
  GO(2);
  ASSERT_TRUE(RLock());
  DeleteRec();
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
  // Taken after DeleteRec, so the image already holds the deletion mark and any later difference
  // comes from Pack.
  const auto before = testing::ReadFileBytes(table_);
  EXPECT_FALSE(Pack());
  // A table in use elsewhere gives false with error code 0, so a caller has to test the result of
  // Pack and cannot rely on ErrorCode alone.
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(IsCurrentExclusive());
  EXPECT_EQ(testing::ReadFileBytes(table_), before);
  // The table is still usable shared, by both.
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(other.Ask("count"), "ok 3");
  EXPECT_EQ(other.Ask("close"), "ok 1");
  // The area is still open shared. With the helper gone Pack gets the table to itself, drops
  // record 2 of 3, and hands the area back shared.
  EXPECT_TRUE(Pack());
  EXPECT_EQ(RecCount(), 2);
  EXPECT_FALSE(IsCurrentExclusive());
  EXPECT_EQ(other.Ask("use " + table_), "ok 1 0");  // shared again after the pack
}

// The pauses between attempts at a refused memo lock are the platform seam's: a test makes
// them cost nothing and sees each one.
TEST_F(LockTest, MemoLockRetriesPauseThroughThePlatformSeam) {
  Fill(1);
  ASSERT_TRUE(USE(table_));
  const std::string memo = Path("checks.DBT");
  testing::WriteFileBytes(memo, testing::Bytes(512, 0));
  std::unique_ptr<platform::File> ours;
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(env_.OpenFile(memo, {}, &ours), 0);
  // The second handle plays the other program. The test relies on range locks conflicting between
  // two handles, even inside one process.
  ASSERT_EQ(env_.OpenFile(memo, {}, &other), 0);
  ASSERT_EQ(other->LockRange(0, 1024), 0);  // covers the memo lock byte
  env_.SetInstantSleep(true);
  bool locked = false;
  EXPECT_NE(LockMemoFile(*CurrentArea(), *ours, locked), 0);
  EXPECT_FALSE(locked);
  EXPECT_EQ(env_.Sleeps(), 10);  // eleven attempts
  // Eleven attempts have ten gaps between them, so the total is 10 * 20000 = 200000 microseconds.
  // Instant sleep only counts them.
  EXPECT_EQ(env_.SleptMicroseconds(), 10u * 20000u);
  ASSERT_EQ(other->UnlockRange(0, 1024), 0);
  EXPECT_EQ(LockMemoFile(*CurrentArea(), *ours, locked), 0);
  EXPECT_TRUE(locked);
  EXPECT_EQ(env_.Sleeps(), 10);  // the first attempt takes it: no pause
  EXPECT_EQ(UnlockMemoFile(*CurrentArea(), *ours, locked), 0);
}

// An area holds either record locks or the append lock, never both, and asking for the other kind
// fails until the first is released. The steps build on each other: records 1 and 3 are locked in
// that order, and each release depends on what is left.
TEST_F(LockTest, LockStateRules) {
  Fill(3);
  ASSERT_TRUE(USE(table_));
  GO(1);
  ASSERT_TRUE(RLock());
  EXPECT_FALSE(ALock());  // record locks held
  GO(3);
  ASSERT_TRUE(RLock());
  EXPECT_EQ(CurrentArea()->recordLocks.front().record, 3u);  // newest first
  EXPECT_FALSE(UnlockRec(7));
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "Record not locked. [UnlockRec(7)]");
  // A negative number without a meaning of its own fails too, but the message has only the
  // bracketed call and no text before it.
  EXPECT_FALSE(UnlockRec(-4));
  EXPECT_EQ(ErrorMsg(), "[UnlockRec(-4)]");
  EXPECT_TRUE(UnlockRec(-1));  // the oldest: record 1
  EXPECT_FALSE(IsLocked(1));
  EXPECT_TRUE(IsLocked(3));
  // Only the lock on record 3 is left by now; once -2 has released it the state is back to kNone
  // and the append lock can be had.
  EXPECT_TRUE(UnlockRec(-2));
  EXPECT_EQ(CurrentArea()->lockState, LockState::kNone);
  EXPECT_TRUE(ALock());
  EXPECT_FALSE(RLock());
  Unlock();
  EXPECT_TRUE(RLock());
}

TEST_F(LockTest, ExclusiveTableTakesNoPlatformLocks) {
  Fill(2);
  ASSERT_TRUE(USE(table_ + " exclusive"));
  // Reset after the open, so that only calls made by the lock functions are counted. IsLocked
  // still answers true below: the bookkeeping is kept even though the platform is never asked.
  env_.ResetCounts();
  GO(1);
  EXPECT_TRUE(RLock());
  EXPECT_TRUE(IsLocked(1));
  Unlock();
  EXPECT_TRUE(ALock());
  Unlock();
  EXPECT_EQ(env_.Calls(platform::FaultOp::kLock), 0);
  EXPECT_EQ(env_.Calls(platform::FaultOp::kUnlock), 0);
}

TEST_F(LockTest, NetworkLockingOffOpensExclusivelyWithoutLocks) {
  Fill(2);
  // Has to come before USE, because the setting decides how the table is opened: a plain name now
  // gives an exclusive area.
  SetNetworkLocking(false);
  ASSERT_TRUE(USE(table_));
  EXPECT_TRUE(IsCurrentExclusive());
  ClearRecord();
  Append();  // no lock needed
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(RecCount(), 3);
}

TEST_F(LockTest, LockSemaphoreBetweenProcesses) {
  Fill(1);
  ASSERT_TRUE(USE(table_));
  ASSERT_TRUE(LockSemaphore());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
  // The semaphore byte is not the append byte.
  EXPECT_EQ(other.Ask("alock"), "ok 1");
  UnlockSemaphore();
  EXPECT_EQ(ErrorCode(), 0);
}

// Records read ahead may be served for a limited time only. The helper changes record 3 after this
// process has buffered it, and the sleep lasts twice kReadAheadMillis, so the next SKIP has to
// fetch the record from the file again.
TEST_F(LockTest, ForwardMovesSeeAnotherProgramsReplace) {
  Fill(50);
  ASSERT_TRUE(USE(table_));
  GoTop();
  SKIP(1);  // record 2, read ahead with the records after it
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
  ASSERT_EQ(other.Ask("replace 3 changed"), "ok 1");
  ::usleep(static_cast<useconds_t>(kReadAheadMillis * 1000 * 2));
  SKIP(1);
  EXPECT_EQ(RecNo(), 3);
  // Text read from the file comes back padded to the field width: 7 letters and 13 blanks make 20.
  EXPECT_EQ(testing::GetC("NAME"), "changed             ");
}

// No other program is involved and no time passes, so only the write itself can make the buffered
// records invalid. Each check goes to the record before and then skips forward, since that is the
// move that would use the read-ahead.
TEST_F(LockTest, OwnWritesDropTheReadAhead) {
  Fill(50);
  ASSERT_TRUE(USE(table_ + " exclusive"));
  GoTop();
  SKIP(1);
  GO(4);
  testing::SetC("NAME", "mine");
  Replace();
  GO(3);
  SKIP(1);
  EXPECT_EQ(testing::GetC("NAME"), "mine                ");
  GO(10);
  DeleteRec();
  GO(9);
  SKIP(1);
  EXPECT_TRUE(Deleted());
}

TEST_F(LockTest, FailedAppendLeavesTheFileAsItWas) {
  Fill(3);
  const auto before = testing::ReadFileBytes(table_);
  ASSERT_TRUE(USE(table_));
  // The table is open shared, so the append lock is taken first and the armed write fault is what
  // makes Append fail.
  ASSERT_TRUE(ALock());
  ClearRecord();
  testing::SetC("NAME", "lost");
  env_.Arm(platform::Fault(platform::FaultOp::kWrite, platform::kDiskFull));
  Append();
  EXPECT_EQ(ErrorCode(), platform::kDiskFull);
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(testing::GetC("NAME"), "lost");  // the buffer as the caller filled it
  // Closed before the comparison, so that anything written on closing would show up as well.
  USE("");
  EXPECT_EQ(testing::ReadFileBytes(table_), before);
}

// Four writers append 5000 records each to one shared table while a reader follows the growth to
// 20000. Afterwards the raw file and then every record are checked for lost, doubled or mixed-up
// appends.
TEST_F(LockTest, FourProcessesAppendWhileAFifthReads) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 5000;
  std::vector<std::unique_ptr<HelperProcess>> writers;
  HelperProcess reader;
  ASSERT_EQ(reader.Ask("use " + table_), "ok 1 0");
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<HelperProcess>());
    ASSERT_EQ(writers.back()->Ask("use " + table_), "ok 1 0");
  }
  reader.Send("watch " + std::to_string(kWriters * kPerWriter));
  for (int i = 0; i < kWriters; ++i) {
    // Send does not wait for the reply, so all writers run at the same time. Ask would let them
    // append one after another and there would be no contention.
    writers[static_cast<std::size_t>(i)]->Send("append " + std::to_string(i + 1) + " " +
                                               std::to_string(kPerWriter));
  }
  for (auto& w : writers) EXPECT_EQ(w->Answer(), "ok " + std::to_string(kPerWriter));
  const std::string watched = reader.Answer();
  EXPECT_EQ(watched.substr(0, 3), "ok ") << watched;
  for (auto& w : writers) EXPECT_EQ(w->Ask("close"), "ok 1");
  EXPECT_EQ(reader.Ask("close"), "ok 1");

  const auto bytes = testing::ReadFileBytes(table_);
  // The header keeps the count in bytes 4 to 7, lowest byte first: 20000 is 0x4E20, stored as 20
  // 4E 00 00.
  const std::uint32_t headerCount = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
  EXPECT_EQ(headerCount, static_cast<std::uint32_t>(kWriters * kPerWriter));
  // 129 + 29 * 20000 + 1 = 580130, the last byte being the end marker. Two appends on the same
  // spot would make the file shorter, a gap longer.
  EXPECT_EQ(bytes.size(), 129u + 29u * kWriters * kPerWriter + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  ASSERT_TRUE(USE(table_ + " exclusive"));
  ASSERT_EQ(RecCount(), kWriters * kPerWriter);
  // One element more in both directions, so that ID and SEQ, which start at 1, can be used as
  // indexes directly.
  std::vector<std::vector<int>> seen(kWriters + 1, std::vector<int>(kPerWriter + 1, 0));
  for (GoTop(); !dEOF(); SKIP(1)) {
    const int id = testing::GetInt("ID");
    const int seq = testing::GetInt("SEQ");
    // Has to stop the test before the values are used as indexes into seen.
    ASSERT_TRUE(id >= 1 && id <= kWriters && seq >= 1 && seq <= kPerWriter) << RecNo();
    ASSERT_FALSE(Deleted());
    std::string name = testing::GetC("NAME");
    name.erase(name.find_last_not_of(' ') + 1);
    ASSERT_EQ(name, "P" + std::to_string(id) + "-" + std::to_string(seq));
    ++seen[static_cast<std::size_t>(id)][static_cast<std::size_t>(seq)];
  }
  for (int id = 1; id <= kWriters; ++id) {
    for (int seq = 1; seq <= kPerWriter; ++seq) {
      // 0 would be a lost record, 2 one that was stored twice.
      ASSERT_EQ(seen[static_cast<std::size_t>(id)][static_cast<std::size_t>(seq)], 1)
          << id << "-" << seq;
    }
  }
}

}  // namespace
}  // namespace payquill
