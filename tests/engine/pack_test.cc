/*
 * Checks that Pack removes the records marked deleted, keeps the others in order, and leaves the
 * table whole when it fails or its process dies. Make builds a table with chosen records deleted,
 * the test packs it, and Sequence or the raw file bytes show the result. The failure tests close
 * the table to take a byte image, open it again, and then make a write or rename fail. The crash
 * test lets a helper process die at three points and reads the table afterwards. The last test
 * covers the file functions by themselves.
 */
#include "engine/pack.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/dbf_header.h"
#include "engine/file_util.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "engine_test_support.h"
#include "helper_process.h"
#include "table_helpers.h"

namespace payquill {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;

// 97 bytes: a 32-byte block for the table, one for each field, and a closing byte.
constexpr std::size_t kHeader = 32 * 3 + 1;  // two fields
// 17 bytes: the deletion flag, SEQ and NAME.
constexpr std::size_t kRecord = 1 + 6 + 10;

class PackTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    table_ = Path("checks.DBF");
    ASSERT_TRUE(testing::CreateTable(table_, {{"SEQ", 'N', 6, 0}, {"NAME", 'C', 10, 0}}));
  }
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }
  // n records SEQ = i, NAME "n<i>", the listed ones deleted; the table stays open exclusive.
  void Make(int n, std::set<int> deleted) {
    ASSERT_TRUE(USE(table_ + " exclusive"));
    for (int i = 1; i <= n; ++i) {
      ClearRecord();
      testing::SetInt("SEQ", i);
      testing::SetC("NAME", "n" + std::to_string(i));
      // Slot 0 of the field buffer is the deletion mark. Set before Append, it stores the record
      // as already deleted.
      FieldAddress(0)[0] = deleted.count(i) ? 1 : 0;
      Append();
      ASSERT_EQ(ErrorCode(), 0);
    }
  }
  // SEQ of every record in record order, checking each record is intact.
  std::vector<int> Sequence() {
    std::vector<int> out;
    for (GoTop(); !dEOF(); SKIP(1)) {
      const int seq = testing::GetInt("SEQ");
      std::string name = testing::GetC("NAME");
      // For an all-blank name find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
      // text is erased.
      name.erase(name.find_last_not_of(' ') + 1);
      // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
      // returns void.
      EXPECT_EQ(name, "n" + std::to_string(seq));
      out.push_back(seq);
    }
    return out;
  }
  std::string table_;
};

TEST_F(PackTest, RemovesDeletedRecordsAndCutsTheFile) {
  Make(5, {2, 4});
  ASSERT_TRUE(Pack());
  EXPECT_EQ(RecCount(), 3);
  // Pack moves to the first remaining record and loads it, so the buffer never shows a record that
  // is gone.
  EXPECT_EQ(RecNo(), 1);
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(testing::GetInt("SEQ"), 1);
  EXPECT_EQ(Sequence(), (std::vector<int>{1, 3, 5}));
  const Bytes bytes = ReadFileBytes(table_);
  ASSERT_EQ(bytes.size(), kHeader + 3 * kRecord + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(bytes[4], 3);
  // The second record in the file, bytes 114 to 130, is now the former record 3: a blank flag, SEQ
  // right-aligned in 6 places, and "n3" padded to 10.
  EXPECT_EQ(std::string(bytes.begin() + kHeader + kRecord, bytes.begin() + kHeader + 2 * kRecord),
            "      3n3        ");
  EXPECT_FALSE(FileExists(PackCopyName(table_)));
  USE("");
  // Opened anew, so the records come from the file and not from what the area remembered.
  ASSERT_TRUE(USE(table_));
  EXPECT_EQ(Sequence(), (std::vector<int>{1, 3, 5}));
}

TEST_F(PackTest, NothingDeletedRewritesNoRecord) {
  Make(4, {});
  USE("");
  // A stray byte after the marker, as another program might leave.
  Bytes bytes = ReadFileBytes(table_);
  bytes.push_back('x');
  testing::WriteFileBytes(table_, bytes);
  ASSERT_TRUE(USE(table_ + " exclusive"));
  env_.ResetCounts();
  ASSERT_TRUE(Pack());
  EXPECT_EQ(env_.Calls(platform::FaultOp::kTruncate), 1);
  EXPECT_EQ(env_.Calls(platform::FaultOp::kWrite), 2);  // marker and header only
  EXPECT_EQ(Sequence(), (std::vector<int>{1, 2, 3, 4}));
  const Bytes after = ReadFileBytes(table_);
  // 97 + 4 * 17 + 1 = 166: the stray byte has been cut off although no record moved.
  EXPECT_EQ(after.size(), kHeader + 4 * kRecord + 1);
  EXPECT_EQ(after.back(), 0x1A);
}

TEST_F(PackTest, AllDeletedLeavesHeaderAndMarker) {
  Make(3, {1, 2, 3});
  ASSERT_TRUE(Pack());
  EXPECT_EQ(RecCount(), 0);
  // With no record left the position is 0 and both end flags are set.
  EXPECT_EQ(RecNo(), 0);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  const Bytes bytes = ReadFileBytes(table_);
  ASSERT_EQ(bytes.size(), kHeader + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(bytes[4], 0);
}

// The table from SetUp has no records at all. That gives false without an error, unlike a table
// whose records are all deleted, where Pack succeeds.
TEST_F(PackTest, EmptyTableIsNotPacked) {
  ASSERT_TRUE(USE(table_));
  EXPECT_FALSE(Pack());
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(PackTest, WriteFailureInTheMiddleLeavesTheTableWhole) {
  // About 3 MB of records, so the copy is written in several pieces.
  constexpr int kCount = 180000;
  std::set<int> deleted;
  // Marks records 1, 4, 7 and so on: 60000 of 180000, so 120000 stay.
  for (int i = 1; i <= kCount; i += 3) deleted.insert(i);
  Make(kCount, deleted);
  USE("");
  const Bytes before = ReadFileBytes(table_);
  ASSERT_TRUE(USE(table_ + " exclusive"));
  env_.Arm(platform::Fault(platform::FaultOp::kWrite, platform::kDiskFull, 2, 1, "$PK"));
  EXPECT_FALSE(Pack());
  EXPECT_EQ(ErrorCode(), platform::kDiskFull);
  EXPECT_EQ(ErrorMsg(), "Error packing " + table_ + ": nothing was changed");
  EXPECT_EQ(ReadFileBytes(table_), before);
  EXPECT_FALSE(FileExists(PackCopyName(table_)));
  // The table is usable and a later pack succeeds.
  env_.ClearFaults();
  ASSERT_TRUE(Pack());
  EXPECT_EQ(RecCount(), kCount - static_cast<int>(deleted.size()));
}

// The rename comes after the copying, so this is a late failure. The file must be unchanged, and
// the area must still count all 5 records, the deleted one included.
TEST_F(PackTest, FailedRenameLeavesTheTableWhole) {
  Make(5, {2});
  USE("");
  const Bytes before = ReadFileBytes(table_);
  ASSERT_TRUE(USE(table_ + " exclusive"));
  env_.Arm(platform::Fault(platform::FaultOp::kRename, 5));
  EXPECT_FALSE(Pack());
  EXPECT_EQ(ReadFileBytes(table_), before);
  EXPECT_EQ(RecCount(), 5);
}

TEST_F(PackTest, ProcessKilledInTheMiddleOfPackLosesNoLiveRecord) {
  constexpr int kCount = 180000;
  std::set<int> deleted;
  for (int i = 1; i <= kCount; i += 3) deleted.insert(i);
  Make(kCount, deleted);
  USE("");
  for (int crashAt : {1, 2, 3}) {
    // A new helper for each crash point, since the process does not outlive the command.
    testing::HelperProcess packer;
    ASSERT_EQ(packer.Ask("use " + table_), "ok 1 0");
    // An empty answer means the helper ended before it could reply.
    EXPECT_EQ(packer.Ask("crashpack " + std::to_string(crashAt)), "") << "the packer survived";
    EXPECT_EQ(packer.Wait(), 9);
    ASSERT_TRUE(USE(table_ + " exclusive")) << ErrorMsg();
    // The full count, deleted records included: the interrupted pack has not touched the table
    // itself.
    ASSERT_EQ(RecCount(), kCount);
    int live = 0;
    int r = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      ++r;
      ASSERT_EQ(testing::GetInt("SEQ"), r);
      if (!Deleted()) ++live;
    }
    EXPECT_EQ(live, kCount - static_cast<int>(deleted.size()));
    USE("");
  }
  // The stray copy does not disturb the next pack.
  EXPECT_TRUE(FileExists(PackCopyName(table_)));
  ASSERT_TRUE(USE(table_));
  ASSERT_TRUE(Pack());
  const auto seq = Sequence();
  ASSERT_EQ(seq.size(), static_cast<std::size_t>(kCount) - deleted.size());
  for (std::size_t i = 0; i < seq.size(); ++i) {
    // Records 2, 3, 5, 6, 8, 9 and so on remain, two of every three. For i = 3 the formula gives 1
    // * 3 + 1 + 2 = 6.
    ASSERT_EQ(seq[i], static_cast<int>(i / 2 * 3 + i % 2 + 2));
  }
  EXPECT_FALSE(FileExists(PackCopyName(table_)));
}

TEST_F(PackTest, FileUtilities) {
  EXPECT_TRUE(FileExists(table_));
  EXPECT_TRUE(FileExists(Path("*.DBF")));
  EXPECT_FALSE(FileExists(Path("*.XYZ")));
  EXPECT_FALSE(FileExists(dir_.string()));  // directories do not count
  testing::WriteFileBytes(Path("a.tmp"), {1});
  testing::WriteFileBytes(Path("b.tmp"), {2});
  EXPECT_TRUE(EraseFiles(Path("*.tmp")));
  EXPECT_FALSE(FileExists(Path("a.tmp")));
  // A name that matches no file is a failure, reported with error 2 and the name.
  EXPECT_FALSE(EraseFiles(Path("gone.tmp")));
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(ErrorMsg(), "Error erasing " + Path("gone.tmp"));
  const std::string unique = UniqueFilename();
  ASSERT_FALSE(unique.empty());
  EXPECT_NE(unique.find("/DUZ"), std::string::npos);
  // UniqueFilename also creates the file, so the caller has to erase it.
  EXPECT_TRUE(FileExists(unique));
  EXPECT_TRUE(EraseFiles(unique));
  EXPECT_GT(DiskFree(0), 0);
}

}  // namespace
}  // namespace payquill
