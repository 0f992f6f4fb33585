// The table component's index list at open: the checking pass (build a missing, broken or
// stale index between OnBeforeMakeIndex and OnAfterMakeIndex), the opening pass, CreateIndex,
// and the five index operations.
//
// The index module stands behind IndexRoutines(). These tests install routines of their
// own over small real files ("<count>" or "broken") so that every decision of the two passes
// can be watched; they are not index files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "table/index_routines.h"
#include "table/ks_dbf_fixture.h"

namespace payquill {
namespace {

// The fake routines and the two build events write to one list, `calls`, so a test can compare the
// whole order of an open, step by step, with one expected list.
class KsDbfIndexTest : public testing::KsDbfTest {
 protected:
  void SetUp() override {
    testing::KsDbfTest::SetUp();
    // The routines are shared by the whole program and the lambdas below capture this fixture, so
    // TearDown has to empty them before the fixture is gone.
    TIndexRoutines& r = IndexRoutines();
    r.setIndexTo = [this](std::string_view name, int order) {
      calls.push_back("open " + std::string(name) + " " + std::to_string(order));
      std::ifstream in(Path(std::string(name)));
      std::string content;
      // A missing file and an empty one both count as not found. Any other content except "broken"
      // opens, even a wrong record count, so a stale index gives no error here.
      if (!in || !(in >> content)) {
        SetError(2, "File not found: " + std::string(name) + " [SetIndexTo]");
      } else if (content == "broken") {
        SetError(222, std::string(name) + " [SetIndexTo]");
      }
    };
    r.closeIndexes = [this] { calls.push_back("close"); };
    r.indexRecordCount = [this](std::string_view name) -> std::int32_t {
      std::ifstream in(Path(std::string(name)));
      std::int32_t count = -1;
      in >> count;
      // The stream decides, not the preset -1: a failed number conversion, as with "broken",
      // stores 0 in `count`, which would look like an index of an empty table.
      return in ? count : -1;
    };
    r.makeIndex = [this](std::string_view key, std::string_view name) {
      calls.push_back("make " + std::string(key) + " " + std::string(name));
      // Writing the record count of the current table makes the new file pass the header check:
      // with 11 records it holds "11".
      std::ofstream(Path(std::string(name))) << RecCount();
    };
    r.setIndexToList = [this](std::string_view names) {
      calls.push_back("list " + std::string(names));
    };
    r.setIndexToKeyMaker = [this](std::string_view name, const TKeyMaker& maker, int order) {
      // The key maker is called here so that its result lands in the log, which proves that the
      // caller's own function came through.
      calls.push_back("keymaker " + std::string(name) + " " + std::to_string(order) + " " +
                      maker());
    };
    r.indexOn = [this](std::string_view key, std::string_view name) {
      calls.push_back("indexon " + std::string(key) + " " + std::string(name));
    };
    r.indexOnKeyMaker = [this](const TKeyMaker& maker, std::string_view name) {
      calls.push_back("indexoncb " + maker() + " " + std::string(name));
    };
  }
  void TearDown() override {
    IndexRoutines() = {};
    testing::KsDbfTest::TearDown();
  }

  // A table t.DBF with 11 records and the index list "1,byname,name" / "2,byid,id".
  void MakeTable(TKsDbf& table) {
    table.SetName("T1");
    table.SetDbfFields({"id, N, 6, 0", "name, C, 10, 0"});
    table.SetDbfFileName(Path("t"));
    // The index list is still empty at this point, so creating the table and appending its blank
    // records involves no index.
    table.SetActive(true);
    ASSERT_TRUE(table.Active());
    for (int i = 0; i < 11; ++i) {
      ASSERT_TRUE(table.ALock());
      table.Append();
      table.UnLock();
    }
    table.SetActive(false);
    // Set while the table is closed, so the next SetActive(true) in a test is the first open to
    // run the checking and opening passes.
    table.SetIndexList({"1,byname,name", "2,byid,id"});
    table.OnBeforeMakeIndex = [this](const std::string& name, bool& canMake) {
      calls.push_back("before " + name);
      // `canMake` is touched just for a refusal; otherwise the value passed in by the component
      // stands.
      if (refuseBuild) canMake = false;
    };
    table.OnAfterMakeIndex = [this](const std::string& name) { calls.push_back("after " + name); };
    calls.clear();
  }
  void WriteIndex(const std::string& name, const std::string& content) {
    std::ofstream(Path(name)) << content;
  }
  std::string ReadIndex(const std::string& name) {
    std::ifstream in(Path(name));
    std::string s;
    in >> s;
    return s;
  }

  std::vector<std::string> calls;
  bool refuseBuild = false;
};

using Calls = std::vector<std::string>;

TEST_F(KsDbfIndexTest, VerifyHeaderRebuildsAStaleIndexBetweenTheTwoEvents) {
  TKsDbf table;
  MakeTable(table);
  WriteIndex("byname", "10");  // stale: the table has 11 records
  WriteIndex("byid", "11");
  table.CreateIndex = TCreateIndexType::ciVerifyHeader;
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  // Checking takes the indexes one at a time: byname holds 10, not 11, and is built, then tried
  // alone as order 1 and closed; byid matches and is just tried. The opening pass then opens both
  // with their list slots, 1 and 2.
  EXPECT_EQ(calls, (Calls{"before byname", "make name byname", "after byname", "open byname 1",
                          "close", "open byid 1", "close", "open byname 1", "open byid 2"}));
  EXPECT_EQ(ReadIndex("byname"), "11");
}

TEST_F(KsDbfIndexTest, RefusedBuildLeavesTheStaleIndexForTheOpeningPass) {
  TKsDbf table;
  MakeTable(table);
  WriteIndex("byname", "10");
  WriteIndex("byid", "11");
  table.CreateIndex = TCreateIndexType::ciVerifyHeader;
  refuseBuild = true;
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  // After the refusal byname is not tried, so its first "open" comes in the opening pass. It holds
  // a readable count, so it opens and the table becomes active with the old index.
  EXPECT_EQ(calls, (Calls{"before byname", "close", "open byid 1", "close", "open byname 1",
                          "open byid 2"}));
  EXPECT_EQ(ReadIndex("byname"), "10");
}

TEST_F(KsDbfIndexTest, NeverBuildsABrokenIndexAndTheOpenFails) {
  TKsDbf table;
  MakeTable(table);
  WriteIndex("byname", "broken");
  WriteIndex("byid", "11");
  table.CreateIndex = TCreateIndexType::ciNever;
  table.SetActive(true);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.WorkArea(), 0);
  EXPECT_EQ(ErrorCode(), 222);
  EXPECT_EQ(ErrorMsg(), "byname [SetIndexTo]");
  // The first failure ends the open: no build event is raised, byid is not looked at, and error
  // 222 from the trial open is what the caller finds.
  EXPECT_EQ(calls, (Calls{"open byname 1"}));
  EXPECT_EQ(ReadIndex("byname"), "broken");
}

TEST_F(KsDbfIndexTest, NotFoundBuildsMissingAndBrokenIndexesOnly) {
  TKsDbf table;
  MakeTable(table);
  WriteIndex("byname", "broken");
  // No byid file was written, so this open meets one broken index and one missing one.
  table.SetActive(true);  // ciNotFound after construction
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  // Each index fails its trial open, with error 222 for byname and 2 for byid, is built, and is
  // tried again. Those errors must not outlive the build, since the table ends up active.
  EXPECT_EQ(calls, (Calls{"open byname 1", "before byname", "make name byname", "after byname",
                          "open byname 1", "close", "open byid 1", "before byid", "make id byid",
                          "after byid", "open byid 1", "close", "open byname 1", "open byid 2"}));
  // The next open finds both.
  table.SetActive(false);
  calls.clear();
  table.SetActive(true);
  // Both trial opens succeed now, so no event and no build appears.
  EXPECT_EQ(calls, (Calls{"open byname 1", "close", "open byid 1", "close", "open byname 1",
                          "open byid 2"}));
}

TEST_F(KsDbfIndexTest, AlwaysRebuildsEveryIndex) {
  TKsDbf table;
  MakeTable(table);
  WriteIndex("byname", "11");
  WriteIndex("byid", "11");
  table.CreateIndex = TCreateIndexType::ciAlways;
  table.SetActive(true);
  ASSERT_TRUE(table.Active());
  // Both files already hold the right count, 11, so the two builds come from the setting alone.
  // The open leaves that setting as it was.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("make ", 0) == 0; }),
            2);
  EXPECT_EQ(table.CreateIndex, TCreateIndexType::ciAlways);
}

TEST_F(KsDbfIndexTest, WithoutTheIndexModuleATableWithIndexesDoesNotOpen) {
  TKsDbf table;
  MakeTable(table);
  // Emptied after MakeTable, which needs no index routine itself. From here the index list cannot
  // be served, and the open fails with error 220.
  IndexRoutines() = {};
  table.SetActive(true);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "Index unit not linked in. [OpenIndexes]");
}

TEST_F(KsDbfIndexTest, IndexOperationsReachTheIndexModule) {
  TKsDbf table;
  MakeTable(table);
  // With an empty list the open needs no index, so the log below comes from the five operations
  // alone.
  table.SetIndexList({});
  table.SetActive(true);
  ASSERT_TRUE(table.Active());
  calls.clear();
  table.SetIndexTo("byname byid");
  table.SetIndexToLFN("byid", 3);
  table.SetIndexToCB([] { return std::string("KEY"); }, "bycb", 2);
  table.IndexOn("upper(name)", "byupper");
  table.IndexOnCB([] { return std::string("K2"); }, "bycb2");
  // SetIndexTo passes its names on as one string, while SetIndexToLFN goes through the same
  // routine as the open and hands over its order, 3.
  EXPECT_EQ(calls, (Calls{"list byname byid", "open byid 3", "keymaker bycb 2 KEY",
                          "indexon upper(name) byupper", "indexoncb K2 bycb2"}));
  IndexRoutines() = {};
  // Cleared so that the 220 below can come only from IndexOn, whose name also stands in the
  // brackets of the message.
  SetErrorCode(0);
  table.IndexOn("name", "x");
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "Index unit not linked in. [IndexOn]");
}

}  // namespace
}  // namespace payquill
