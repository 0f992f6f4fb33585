// A record write and its index updates go in together or not at all: after a failure in
// index maintenance (a key that cannot be built, a full disk while a node is written, a
// damaged index) the data file and every index are as they were before the write.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "index/index_build.h"
#include "index/index_fixture.h"
#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill::testing {
namespace {

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

class IndexedWriteTest : public IndexTest {
 protected:
  // people with `n` records and three open indexes: LAST (slot 1), AMOUNT, BORN.
  void OpenThree(int n) {
    ASSERT_TRUE(USE("people exclusive"));
    std::mt19937 rng(7);
    for (int i = 0; i < n; ++i) {
      char born[16];
      std::snprintf(born, sizeof born, "%02u/%02u/%02u", static_cast<unsigned>(1 + rng() % 12),
                    static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 100));
      Add("N" + std::to_string(rng() % 500), static_cast<double>(rng() % 100000) / 100, born);
    }
    MakeIndex("UPPER(LAST)", "last");
    MakeIndex("AMOUNT", "amount");
    MakeIndex("BORN", "born");
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    SetIndexTo("last", 1);
    SetIndexTo("amount", 2);
    SetIndexTo("born", 3);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  }

  struct Snapshot {
    Bytes dbf;  // the header and the records; after them the file holds the end marker at most
    std::vector<Entries> indexes;
  };
  Snapshot Take() {
    FlushAll();
    Snapshot s{ReadFileBytes(Path("people.DBF")), {}};
    const TDbfHandle& h = CurrentArea()->dbf;
    const std::size_t end = h.RecordOffset(h.recordCount + 1);
    EXPECT_LE(s.dbf.size(), end + 1);
    if (s.dbf.size() == end + 1) EXPECT_EQ(s.dbf.back(), 0x1A);
    s.dbf.resize(std::min(s.dbf.size(), end));
    for (const char* name : {"last.NDX", "amount.NDX", "born.NDX"}) {
      auto f = test::OpenNdx(Path(name));
      const TreeCheckResult check = CheckTree(*f, static_cast<std::uint32_t>(RecCount()));
      EXPECT_TRUE(check.ok()) << name << ": " << (check.ok() ? "" : check.problems.front());
      // The entries in key order; among equal keys a key put back by an undo may stand
      // elsewhere than before, so those are compared by record number.
      Entries walk = test::Walk(*f);
      for (auto run = walk.begin(); run != walk.end();) {
        auto end =
            std::find_if(run, walk.end(), [&](const auto& e) { return e.first != run->first; });
        std::sort(run, end);
        run = end;
      }
      s.indexes.push_back(std::move(walk));
    }
    return s;
  }
  void FlushAll() { CurrentArea()->dbf.file->Flush(); }
  void ExpectUnchanged(const Snapshot& before, const std::string& what) {
    const Snapshot now = Take();
    EXPECT_TRUE(now.dbf == before.dbf) << what << ": the data file changed";
    for (std::size_t i = 0; i < now.indexes.size(); ++i) {
      EXPECT_TRUE(now.indexes[i] == before.indexes[i]) << what << ": index " << i << " changed";
    }
  }
};

// A disk that fills up at the k-th node write of an append, for every k the append makes:
// the record is not in the data file and no index holds a key for it. Then the same append
// goes through whole, once.
TEST_F(IndexedWriteTest, AppendFailingAtEveryIndexWriteLeavesTableAndIndexesAsTheyWere) {
  OpenThree(300);
  int failures = 0;
  for (int a = 0; a < 40; ++a) {
    const std::string last = "A" + std::to_string(a);
    const double amount = 1000 + a;
    for (int k = 0;; ++k) {
      const Snapshot before = Take();
      const std::int64_t count = RecCount();
      env_.Arm({platform::FaultOp::kWrite, platform::kDiskFull, k, 1, ".NDX"});
      ClearRecord();
      SetC("LAST", last);
      SetReal("AMOUNT", amount);
      SetC("BORN", "01/02/03");
      Append();
      env_.ClearFaults();
      if (ErrorCode() == 0) {  // k is past the append's last write
        ASSERT_EQ(RecCount(), count + 1);
        break;
      }
      ++failures;
      EXPECT_EQ(ErrorCode(), platform::kDiskFull) << ErrorMsg();
      SetErrorCode(0);
      ASSERT_EQ(RecCount(), count) << ErrorMsg();
      ExpectUnchanged(before, "append " + std::to_string(a) + " write " + std::to_string(k));
      ASSERT_FALSE(::testing::Test::HasFailure());
    }
  }
  EXPECT_GE(failures, 40 * 3);  // a leaf write per index at least
  // Every record once in every index.
  const Snapshot after = Take();
  for (const Entries& e : after.indexes) EXPECT_EQ(e.size(), 340u);
}

// The same for a rewrite: the k-th node write fails, and the record and every index hold
// what they held before.
TEST_F(IndexedWriteTest, RewriteFailingAtEveryIndexWriteLeavesRecordAndKeysAsTheyWere) {
  OpenThree(300);
  std::mt19937 rng(3);
  int failures = 0;
  for (int a = 0; a < 30; ++a) {
    const std::int64_t r = 1 + rng() % 300;
    for (int k = 0;; ++k) {
      GO(r);
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      const Snapshot before = Take();
      SetC("LAST", "R" + std::to_string(a));
      SetReal("AMOUNT", 2000 + a);
      SetC("BORN", "12/31/99");
      env_.Arm({platform::FaultOp::kWrite, platform::kDiskFull, k, 1, ".NDX"});
      Replace();
      env_.ClearFaults();
      if (ErrorCode() == 0) {  // k is past the rewrite's last write
        GO(r);
        EXPECT_EQ(GetC("LAST").substr(0, 3), ("R" + std::to_string(a) + " ").substr(0, 3));
        break;
      }
      ++failures;
      EXPECT_EQ(ErrorCode(), platform::kDiskFull) << ErrorMsg();
      SetErrorCode(0);
      // The field buffer keeps what the caller put in it.
      EXPECT_EQ(GetC("LAST").substr(0, 1), "R");
      ExpectUnchanged(before, "rewrite " + std::to_string(a) + " write " + std::to_string(k));
      ASSERT_FALSE(::testing::Test::HasFailure());
    }
  }
  EXPECT_GE(failures, 30 * 2);  // two writes per changed index at least
  Take();
}

// A rewrite searches only the indexes whose key changes and leaves the others as they are;
// whichever keys changed, the controlling order then steps from the rewritten record to its
// neighbours in the file, and back.
TEST_F(IndexedWriteTest, RewriteOfSomeKeysLeavesEveryOrderSteppingFromTheRecord) {
  OpenThree(200);
  const char* names[] = {"last.NDX", "amount.NDX", "born.NDX"};
  const struct {
    const char* what;
    bool last, amount, born;
  } cases[] = {
      {"no key", false, false, false}, {"LAST", true, false, false},
      {"AMOUNT", false, true, false},  {"LAST and BORN", true, false, true},
      {"every key", true, true, true},
  };
  std::mt19937 rng(11);
  int a = 0;
  for (const bool shared : {false, true}) {
    if (shared) {
      // Shared: a move outside a bracket leaves the controlling index unpositioned.
      CloseAllWorkAreas();
      ASSERT_TRUE(USE("people"));
      SetIndexTo("last", 1);
      SetIndexTo("amount", 2);
      SetIndexTo("born", 3);
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    }
    for (const auto& c : cases) {
      for (int order = 1; order <= 3; ++order) {
        SCOPED_TRACE(std::string(shared ? "shared, " : "") + c.what + ", order " +
                     std::to_string(order));
        Set_Order_To(order);
        // Reached through another order first, so that this one's position is its own search's.
        const std::int64_t r = 1 + rng() % 200;
        GO(r);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        ++a;
        if (c.last) SetC("LAST", "M" + std::to_string(a % 7));
        if (c.amount) SetReal("AMOUNT", 500 + a);
        if (c.born) SetC("BORN", "06/15/" + std::to_string(10 + a % 80));
        SetC("NOTE", "F" + std::to_string(a % 100));
        if (shared) ASSERT_TRUE(RLock());
        Replace();
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        if (shared) UnlockRec(r);
        ASSERT_EQ(RecNo(), r);
        Take();  // every tree sound
        FlushAll();
        auto f = test::OpenNdx(Path(names[order - 1]));
        const Entries walk = test::Walk(*f);
        const auto at =
            std::find_if(walk.begin(), walk.end(), [&](const auto& e) { return e.second == r; });
        ASSERT_NE(at, walk.end());
        EXPECT_EQ(
            std::count_if(walk.begin(), walk.end(), [&](const auto& e) { return e.second == r; }),
            1);
        SKIP(1);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        if (at + 1 == walk.end()) {
          EXPECT_TRUE(dEOF());
        } else {
          EXPECT_EQ(RecNo(), static_cast<std::int64_t>((at + 1)->second));
        }
        SKIP(-1);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        EXPECT_EQ(RecNo(), r);
        GO(r);
        EXPECT_EQ(GetC("NOTE"), ("F" + std::to_string(a % 100) + " ").substr(0, 3));
      }
    }
  }
}

// A key that cannot be built (a NUL byte in a character key) refuses the append and the
// rewrite; a retry with a good value stores the record once.
TEST_F(IndexedWriteTest, KeyThatCannotBeBuiltRefusesTheWriteAndARetryStoresItOnce) {
  OpenThree(50);
  Set_Order_To(2);  // AMOUNT first, so that an index takes its key before LAST fails
  const Snapshot before = Take();
  ClearRecord();
  SetC("LAST", std::string("AB\0CD", 5));
  SetReal("AMOUNT", 12.5);
  Append();
  EXPECT_NE(ErrorCode(), 0);
  SetErrorCode(0);
  EXPECT_EQ(RecCount(), 50);
  ExpectUnchanged(before, "append");
  SetC("LAST", "ABCD");
  Append();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(RecCount(), 51);
  const Snapshot added = Take();
  for (const Entries& e : added.indexes) EXPECT_EQ(e.size(), 51u);

  GO(7);
  const Snapshot stored = Take();
  SetReal("AMOUNT", 99.5);
  SetC("LAST", std::string("X\0", 2));
  Replace();
  EXPECT_NE(ErrorCode(), 0);
  SetErrorCode(0);
  ExpectUnchanged(stored, "rewrite");
}

// A disk that fills up for two node writes from the k-th of an append on: the write fails
// and, for some k, one of the indexes cannot be given its old keys back either. The indexes
// are then rebuilt before the write ends (the disk has room again by then), so that after
// every append each index holds every record of the table exactly once, and the table's
// index journal is clean.
TEST_F(IndexedWriteTest, AFailedAppendThatCannotBeTakenBackEverywhereEndsWithTheIndexesRebuilt) {
  OpenThree(200);
  int notTakenBack = 0;
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE("the disk full from node write " + std::to_string(k));
    env_.Arm({platform::FaultOp::kWrite, platform::kDiskFull, k, 2, ".NDX"});
    ClearRecord();
    SetC("LAST", "F" + std::to_string(k));
    SetReal("AMOUNT", 2000 + k);
    SetC("BORN", "01/02/03");
    Append();
    env_.ClearFaults();
    if (ErrorMsg().find("corrupted") != std::string::npos) ++notTakenBack;
    SetErrorCode(0);
    const Snapshot now = Take();
    for (const Entries& e : now.indexes) {
      EXPECT_EQ(e.size(), static_cast<std::size_t>(RecCount()));
    }
    const Bytes journal = ReadFileBytes(Path("people.@J@"));
    EXPECT_TRUE(journal.empty() || journal[0] == 0) << "the journal is left dirty";
    ASSERT_FALSE(::testing::Test::HasFailure());
  }
  EXPECT_GT(notTakenBack, 0);
}

// A damaged index (a leaf whose key count is past the node's room) refuses the append after
// the indexes before it took the key: they give it back, and the record is not stored.
TEST_F(IndexedWriteTest, DamagedIndexRefusesTheAppendAndTheOtherIndexesGiveTheKeyBack) {
  OpenThree(300);
  CloseAllWorkAreas();
  const Bytes dbf = ReadFileBytes(Path("people.DBF"));
  std::vector<Entries> keys;
  for (const char* name : {"last.NDX", "amount.NDX"}) {
    keys.push_back(test::Walk(*test::OpenNdx(Path(name))));
  }
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  SetIndexTo("amount", 2);
  SetIndexTo("born NOCACHE", 3);  // so that the damage below is read
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  {
    // Every node of born.NDX claims 0xFFFF keys and more.
    Bytes born = ReadFileBytes(Path("born.NDX"));
    for (std::size_t at = 512; at + 1 < born.size(); at += 512) born[at] = born[at + 1] = 0xFF;
    WriteFileBytes(Path("born.NDX"), born);
  }
  ClearRecord();
  SetC("LAST", "ZZZ");
  SetReal("AMOUNT", 1);
  SetC("BORN", "01/01/01");
  Append();
  EXPECT_EQ(ErrorCode(), 254) << ErrorMsg();
  SetErrorCode(0);
  EXPECT_EQ(RecCount(), 300);
  CloseAllWorkAreas();
  EXPECT_TRUE(ReadFileBytes(Path("people.DBF")) == dbf);
  EXPECT_TRUE(test::Walk(*test::OpenNdx(Path("last.NDX"))) == keys[0]);
  EXPECT_TRUE(test::Walk(*test::OpenNdx(Path("amount.NDX"))) == keys[1]);
}

}  // namespace
}  // namespace payquill::testing
