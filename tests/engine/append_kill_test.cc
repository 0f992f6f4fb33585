// Appends held back by write-behind, with the appending program ended in the middle: a real
// second process (the lock helper) appends a run of records and is ended either in the
// middle of one of its writes to the data file (half of the bytes written) or by SIGKILL
// while records are held back. What the file held before the run must be untouched, the
// appended records that reached the file must be whole and in order up to at most one
// partial record at the end, every record written before the ending write must be there,
// and the next open must see the table as it was before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dbf_append.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "engine_test_support.h"
#include "helper_process.h"
#include "table_helpers.h"

namespace payquill {
namespace {

using testing::HelperProcess;

constexpr std::size_t kHeaderLength = 129;  // 32 + 3 descriptors + terminator
constexpr std::size_t kRecordLength = 29;   // flag + ID 2 + SEQ 6 + NAME 20
constexpr int kBefore = 10;
// Records the first writes of a run put on disk: the first append of the run is written at
// once, the later ones in buffers of kWriteBehindBytes.
constexpr std::size_t kPerFlush = (kWriteBehindBytes + kRecordLength - 1) / kRecordLength;

std::uint32_t Count(const std::vector<std::uint8_t>& b) {
  return b[4] | (b[5] << 8) | (b[6] << 16) | (std::uint32_t{b[7]} << 24);
}

// The record image the helper appends as number `seq` of its run.
std::string Expected(int seq) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "  1%6d%-20s", seq, ("B" + std::to_string(seq)).c_str());
  return buf;
}

class AppendKillTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    table_ = Path("checks.DBF");
    ASSERT_TRUE(testing::CreateTable(
        table_, {{"ID", 'N', 2, 0}, {"SEQ", 'N', 6, 0}, {"NAME", 'C', 20, 0}}));
    ASSERT_TRUE(USE(table_ + " exclusive"));
    for (int i = 1; i <= kBefore; ++i) {
      ClearRecord();
      testing::SetInt("ID", 2);
      testing::SetInt("SEQ", i);
      testing::SetC("NAME", "old" + std::to_string(i));
      Append();
    }
    USE("");
    before_ = testing::ReadFileBytes(table_);
    ASSERT_EQ(before_.size(), kHeaderLength + kBefore * kRecordLength + 1);
  }
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }

  // Checks the file after the run was cut short; returns the whole appended records on disk.
  std::size_t CheckAfterCrash(const std::string& what) {
    const auto after = testing::ReadFileBytes(table_);
    const std::size_t oldEnd = kHeaderLength + kBefore * kRecordLength;
    EXPECT_GE(after.size(), oldEnd) << what;
    if (after.size() < oldEnd) return 0;
    // Header (but for the date and count the header update writes) and old records intact.
    EXPECT_EQ(after[0], before_[0]) << what;
    EXPECT_TRUE(std::equal(before_.begin() + 8, before_.begin() + oldEnd, after.begin() + 8))
        << what;
    const std::size_t whole = (after.size() - oldEnd) / kRecordLength;
    for (std::size_t i = 0; i < whole; ++i) {
      const auto* at = after.data() + oldEnd + i * kRecordLength;
      const std::string got(reinterpret_cast<const char*>(at), kRecordLength);
      if (got != Expected(static_cast<int>(i) + 1)) {
        ADD_FAILURE() << what << ": appended record " << i + 1 << " is '" << got << "'";
        break;
      }
    }
    // The next open sees the table as the header counts it: the records before the run,
    // or all of them when the header update was done.
    const std::uint32_t count = Count(after);
    EXPECT_TRUE(count == kBefore || count == kBefore + whole) << what << " count " << count;
    EXPECT_TRUE(USE(table_ + " exclusive")) << what;
    EXPECT_EQ(RecCount(), count) << what;
    GoTop();
    for (int i = 1; i <= kBefore; ++i, SKIP(1)) {
      EXPECT_EQ(testing::GetInt("SEQ"), i) << what;
      EXPECT_EQ(testing::GetC("NAME").substr(0, 4 + (i >= 10)), "old" + std::to_string(i)) << what;
    }
    USE("");
    return whole;
  }

  std::string table_;
  std::vector<std::uint8_t> before_;
};

// The helper's run of 2 * kPerFlush + 100 appends makes these writes to the data file: the
// first record, two full buffers, the rest at the close, the header, the end marker.
TEST_F(AppendKillTest, EndedInTheMiddleOfEveryWriteOfTheRun) {
  const int n = static_cast<int>(2 * kPerFlush + 100);
  const std::size_t written[] = {1, kPerFlush, kPerFlush, 100 - 1, 0, 0};
  for (const char* mode : {"exclusive", "shared"}) {
    std::size_t complete = 0;  // records of the run the writes before the k-th put on disk
    for (int k = 1; k <= 6; ++k) {
      std::filesystem::remove(table_);
      testing::WriteFileBytes(table_, before_);
      const std::string what = std::string(mode) + " write " + std::to_string(k);
      {
        HelperProcess helper;
        ASSERT_EQ(helper.Ask("use " + table_), "ok 1 0") << what;
        helper.Send("bulk " + std::string(mode) + " " + std::to_string(n) + " " +
                    std::to_string(k));
        EXPECT_EQ(helper.Answer(), "") << what;  // ended without an answer
        EXPECT_EQ(helper.Wait(), 9) << what;
      }
      const std::size_t whole = CheckAfterCrash(what);
      EXPECT_GE(whole, complete) << what;
      complete += written[k - 1];
    }
  }
}

TEST_F(AppendKillTest, KilledWhileRecordsAreHeldBackLosesOnlyThose) {
  for (const char* mode : {"exclusive", "shared"}) {
    std::filesystem::remove(table_);
    testing::WriteFileBytes(table_, before_);
    const int n = static_cast<int>(kPerFlush + 500);
    HelperProcess helper;
    ASSERT_EQ(helper.Ask("use " + table_), "ok 1 0");
    ASSERT_EQ(helper.Ask("bulkhold " + std::string(mode) + " " + std::to_string(n)),
              "held " + std::to_string(n));
    helper.Kill();
    // The first record and one full buffer reached the file; the 499 after them were held.
    const auto after = testing::ReadFileBytes(table_);
    EXPECT_EQ(after.size(), kHeaderLength + (kBefore + 1 + kPerFlush) * kRecordLength) << mode;
    EXPECT_EQ(CheckAfterCrash(mode), 1 + kPerFlush) << mode;
  }
}

TEST_F(AppendKillTest, ARunIsOnDiskBeforeTheAppendLockGoesAndReadsSeeIt) {
  // Another program sees every record of the run once the append lock is released.
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + table_), "ok 1 0");
  ASSERT_TRUE(USE(table_));
  ASSERT_TRUE(ALock());
  for (int i = 1; i <= 1000; ++i) {
    ClearRecord();
    testing::SetInt("ID", 1);
    testing::SetInt("SEQ", i);
    testing::SetC("NAME", "B" + std::to_string(i));
    Append();
    ASSERT_EQ(ErrorCode(), 0);
  }
  EXPECT_EQ(RecCount(), kBefore + 1000);
  // A read of a held-back record writes the run first.
  GO(kBefore + 500);
  EXPECT_EQ(testing::GetInt("SEQ"), 500);
  EXPECT_EQ(other.Ask("count"), "ok " + std::to_string(kBefore + 1000));
  for (int i = 1001; i <= 1200; ++i) {
    ClearRecord();
    testing::SetInt("ID", 1);
    testing::SetInt("SEQ", i);
    testing::SetC("NAME", "B" + std::to_string(i));
    Append();
  }
  Unlock();
  EXPECT_EQ(other.Ask("count"), "ok " + std::to_string(kBefore + 1200));
  EXPECT_EQ(other.Ask("go " + std::to_string(kBefore + 1200)), "ok 1");
  USE("");
  const auto after = testing::ReadFileBytes(table_);
  EXPECT_EQ(Count(after), kBefore + 1200u);
  EXPECT_EQ(after.back(), 0x1A);
}

}  // namespace
}  // namespace payquill
