// The table component's index list on real index files, with the index module installed:
// indexes built at open by CreateIndex's rule, navigation of the data source following the
// controlling index, appends and posts keeping the files in step, and the index operations
// of an open table.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/dbf_file.h"
#include "index/ndx_file.h"
#include "index/tree_check.h"
#include "table/index_routines.h"
#include "table/ks_dbf_fixture.h"

namespace payquill {
namespace {

using Names = std::vector<std::string>;

class KsDbfIndexFilesTest : public testing::KsDbfTest {
 protected:
  void SetUp() override {
    testing::KsDbfTest::SetUp();
    InstallIndexRoutines();
  }
  void TearDown() override {
    CloseAllWorkAreas();
    IndexRoutines() = {};
    testing::KsDbfTest::TearDown();
  }

  // t.DBF with the names below in record order, closed again; `table` is bound to it with
  // the index list "1,byname,name" and events that record their calls.
  void MakeTable(TKsDbf& table, const Names& names) {
    table.SetName("T1");
    table.SetDbfFields({"id, N, 6, 0", "name, C, 10, 0"});
    table.SetDbfFileName(Path("t"));
    table.SetActive(true);
    ASSERT_TRUE(table.Active()) << ErrorMsg();
    for (const std::string& name : names) AppendName(table, name);
    table.SetActive(false);
    table.SetIndexList({"1,byname,name"});
    table.OnBeforeMakeIndex = [this](const std::string& name, bool& canMake) {
      events.push_back("before " + name);
      if (refuseBuild) canMake = false;
    };
    table.OnAfterMakeIndex = [this](const std::string& name) {
      events.push_back("after " + name);
    };
  }

  static void AppendName(TKsDbf& table, const std::string& name) {
    table.SetRealField("id", static_cast<double>(table.RecCount() + 1));
    table.SetCField("name", name);
    ASSERT_TRUE(table.ALock());
    table.Append();
    table.UnLock();
  }

  // The names in the order the table's navigation walks them (trailing blanks cut).
  static Names Walk(TKsDbf& table) {
    Names out;
    if (!table.TableFirst()) return out;
    do {
      std::string name = table.GetCField("name");
      name.erase(name.find_last_not_of(' ') + 1);
      out.push_back(name);
    } while (table.TableNext());
    return out;
  }

  // Runs the tree checker on an index file of the scratch folder.
  std::vector<std::string> TreeProblems(const std::string& file, std::uint32_t records) {
    std::unique_ptr<NdxFile> f;
    if (!NdxFile::Open(platform::Env::Default(), Path(file), {}, &f).ok()) return {"no open"};
    return CheckTree(*f, records).problems;
  }

  std::vector<std::string> events;
  bool refuseBuild = false;
};

const Names kNames{"Miller", "Adams", "Young", "Baker", "Clark"};

TEST_F(KsDbfIndexFilesTest, AMissingIndexIsBuiltAtOpenAndOrdersTheTable) {
  TKsDbf table;
  MakeTable(table, kNames);
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  EXPECT_EQ(events, (Names{"before byname", "after byname"}));
  EXPECT_TRUE(std::filesystem::exists(Path("byname.NDX")));
  EXPECT_EQ(Walk(table), (Names{"Adams", "Baker", "Clark", "Miller", "Young"}));
  EXPECT_TRUE(TreeProblems("byname.NDX", 5).empty());

  // The next open finds the file and builds nothing.
  table.SetActive(false);
  events.clear();
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  EXPECT_TRUE(events.empty());
}

TEST_F(KsDbfIndexFilesTest, AppendsAndPostsKeepTheIndexInStep) {
  TKsDbf table;
  MakeTable(table, kNames);
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  AppendName(table, "Aaron");
  AppendName(table, "Zeller");
  // Rename Young (record 3) to Baily through the data source's post.
  table.TableFirst();
  while (table.GetCField("name").rfind("Young", 0) != 0) ASSERT_TRUE(table.TableNext());
  table.SetCField("name", "Baily");
  ASSERT_TRUE(table.TablePost());
  EXPECT_EQ(Walk(table), (Names{"Aaron", "Adams", "Baily", "Baker", "Clark", "Miller", "Zeller"}));
  table.SetActive(false);
  EXPECT_TRUE(TreeProblems("byname.NDX", 7).empty());
}

TEST_F(KsDbfIndexFilesTest, VerifyHeaderRebuildsAnIndexThatMissedAnAppend) {
  {
    TKsDbf table;
    MakeTable(table, kNames);
    table.SetActive(true);
    ASSERT_TRUE(table.Active()) << ErrorMsg();
  }
  // Another component without the index list adds a record the index does not know.
  {
    TKsDbf other;
    other.SetName("Other");
    other.SetDbfFileName(Path("t"));
    other.SetActive(true);
    ASSERT_TRUE(other.Active()) << ErrorMsg();
    AppendName(other, "Aaron");
  }
  for (const bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "build refused" : "build allowed");
    TKsDbf table;
    MakeTable(table, {});
    table.CreateIndex = TCreateIndexType::ciVerifyHeader;
    refuseBuild = refuse;
    events.clear();
    table.SetActive(true);
    ASSERT_TRUE(table.Active()) << ErrorMsg();
    if (refuse) {
      // The stale file opens unchanged: the record it missed is not in its order.
      EXPECT_EQ(events, (Names{"before byname"}));
      EXPECT_EQ(Walk(table), (Names{"Adams", "Baker", "Clark", "Miller", "Young"}));
    } else {
      EXPECT_EQ(events, (Names{"before byname", "after byname"}));
      EXPECT_EQ(Walk(table), (Names{"Aaron", "Adams", "Baker", "Clark", "Miller", "Young"}));
    }
  }
  EXPECT_TRUE(TreeProblems("byname.NDX", 6).empty());
}

TEST_F(KsDbfIndexFilesTest, NeverLeavesABrokenIndexAloneAndTheOpenFails) {
  TKsDbf table;
  MakeTable(table, kNames);
  const std::string junk(1024, '\x7F');
  std::ofstream(Path("byname.NDX"), std::ios::binary) << junk;
  table.CreateIndex = TCreateIndexType::ciNever;
  table.SetActive(true);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.WorkArea(), 0);
  EXPECT_NE(ErrorCode(), 0);
  EXPECT_TRUE(events.empty());
  std::ifstream in(Path("byname.NDX"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);

  // With the default rule the same file is rebuilt and the table opens.
  table.CreateIndex = TCreateIndexType::ciNotFound;
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  EXPECT_EQ(events, (Names{"before byname", "after byname"}));
  EXPECT_EQ(Walk(table), (Names{"Adams", "Baker", "Clark", "Miller", "Young"}));
}

// An exception out of the program's build event leaves the engine's settings as the open
// found them: errors reported at once again, the standard version bytes only for the
// table component's open.
TEST_F(KsDbfIndexFilesTest, AnExceptionFromABuildEventLeavesTheEngineSettingsAlone) {
  TKsDbf table;
  MakeTable(table, kNames);
  table.OnBeforeMakeIndex = [](const std::string&, bool&) {
    throw std::runtime_error("cancelled");
  };
  SetReportImmediately(true);
  SetErrorHook([] {});  // reported errors go nowhere, so the run goes on
  SetVersionOverride(0x30, 0x31);
  EXPECT_THROW(table.SetActive(true), std::runtime_error);
  EXPECT_TRUE(ReportImmediately());
  EXPECT_EQ(VersionOverride(), (std::array<std::uint8_t, 2>{0x30, 0x31}));
  SetErrorHook(nullptr);
  SetReportImmediately(false);
  SetVersionOverride(0, 0);
}

TEST_F(KsDbfIndexFilesTest, IndexOperationsOfAnOpenTable) {
  TKsDbf table;
  MakeTable(table, kNames);
  table.SetIndexList({});
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  EXPECT_EQ(Walk(table), kNames);

  // Built and opened as the controlling index.
  table.IndexOn("name", "byname");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Walk(table), (Names{"Adams", "Baker", "Clark", "Miller", "Young"}));
  table.IndexOnCB([&table] { return table.GetCField("name").substr(1, 3); }, "bysecond");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // By the second to fourth letters: ake, dam, ill, lar, oun.
  EXPECT_EQ(Walk(table), (Names{"Baker", "Adams", "Miller", "Clark", "Young"}));

  // Reopened by the list form and one by one.
  table.SetIndexTo("byname");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Walk(table), (Names{"Adams", "Baker", "Clark", "Miller", "Young"}));
  table.SetIndexTo("");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Walk(table), kNames);
  table.SetIndexToLFN("byname", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Walk(table), (Names{"Adams", "Baker", "Clark", "Miller", "Young"}));
  table.SetIndexToCB([&table] { return table.GetCField("name").substr(1, 3); }, "bysecond", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Walk(table), (Names{"Baker", "Adams", "Miller", "Clark", "Young"}));
}

}  // namespace
}  // namespace payquill
