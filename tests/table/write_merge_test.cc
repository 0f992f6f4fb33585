// Two copies of the program on one checks table: this process edits a check through the
// data set (as the browser and the notes window do) while the helper process, another
// copy, saves a change to the same check. A post must keep what the other copy stored.
#include <gtest/gtest.h>

#include "table/data_set.h"
#include "table/field.h"
#include "table/ks_dbf_fixture.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::HelperProcess;
using testing::RecordingLink;

class WriteMergeTest : public testing::KsDbfTest {
 protected:
  // The checks table with checks "payee1" and "payee2" (check numbers 101, 102), the data
  // set on the second; the other copy has the table open.
  void SetUp() override {
    testing::KsDbfTest::SetUp();
    Bind(checks);
    checks.SetActive(true);
    ASSERT_TRUE(checks.Active()) << ErrorMsg();
    for (int i = 1; i <= 2; ++i) {
      checks.SetCField("checknum", std::to_string(100 + i));
      AppendCheck(checks, "payee" + std::to_string(i), i * 10);
    }
    link.SetBufferCount(3);
    link.SetDataSource(&checks);
    ds().First();
    ds().Next();
    ASSERT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  }
  void TearDown() override {
    link.SetDataSource(nullptr);
    checks.SetActive(false);  // before the engine and the component layer are reset
    testing::KsDbfTest::TearDown();
  }
  TKsDataSet& ds() { return *checks.DataSet(); }
  std::string Text(const char* field) {
    std::string s = ds().FieldByName(field)->GetAsText();
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::string Stored(const char* field) {
    std::string s = other.Ask(std::string("read 2 ") + field);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  std::vector<std::string> log;
  TKsDbf checks;
  RecordingLink link{&log};
  HelperProcess other;
};

// The lost update as it happened: a check number typed here, notes saved by the other copy,
// then the post here put the old notes reference back and the other copy's notes were gone.
TEST_F(WriteMergeTest, PostKeepsNotesTheOtherCopySavedWhileThisOneEdited) {
  ds().Edit();
  ds().FieldByName("checknum")->SetAsText("777");
  ASSERT_EQ(other.Ask("notes 2 Called the bank."), "ok 1");
  ASSERT_TRUE(ds().Post());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(checks.LastWriteConflicts().empty());
  EXPECT_EQ(Stored("checknum"), "ok 777");
  EXPECT_EQ(Stored("notes"), "ok Called the bank.");
  EXPECT_EQ(Stored("payee"), "ok payee2");
  EXPECT_EQ(ds().FieldByName("notes")->GetLines(), std::vector<std::string>{"Called the bank."});
}

// Both copies changed the payee: the stored payee stays, the check number typed here is
// written, the warning names the field, and the data set shows the record as stored.
TEST_F(WriteMergeTest, PostOfAFieldTheOtherCopyChangedTooKeepsTheStoredValueAndWarns) {
  ds().Edit();
  ds().FieldByName("payee")->SetAsText("mine");
  ds().FieldByName("checknum")->SetAsText("777");
  ASSERT_EQ(other.Ask("set 2 payee theirs"), "ok 1");
  EXPECT_TRUE(ds().Post());
  EXPECT_EQ(warnings,
            std::vector<std::string>{"Changed by another program, its values kept: payee [_Post]"});
  EXPECT_EQ(checks.LastWriteConflicts(), std::vector<std::string>{"payee"});
  EXPECT_EQ(Stored("payee"), "ok theirs");
  EXPECT_EQ(Stored("checknum"), "ok 777");
  EXPECT_EQ(ds().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(Text("payee"), "theirs");
  EXPECT_EQ(Text("checknum"), "777");
}

TEST_F(WriteMergeTest, AConflictHandlerIsToldTheFieldsInsteadOfTheWarning) {
  std::vector<std::vector<std::string>> told;
  checks.OnWriteConflict = [&](VAdEVor& sender, const std::vector<std::string>& fields) {
    EXPECT_EQ(&sender, &checks);
    told.push_back(fields);
  };
  // The notes window: new notes written here, other notes saved there meanwhile.
  ds().Edit();
  ds().FieldByName("notes")->SetLines({"mine"});
  ASSERT_EQ(other.Ask("notes 2 theirs"), "ok 1");
  ASSERT_TRUE(checks.RLock());
  checks.Replace();
  checks.UnLock();
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(told, std::vector<std::vector<std::string>>{{"notes"}});
  EXPECT_EQ(Stored("notes"), "ok theirs");
  EXPECT_EQ(ds().FieldByName("notes")->GetLines(), std::vector<std::string>{"theirs"});
  // A later post without a conflict tells nobody.
  ds().Edit();
  ds().FieldByName("checknum")->SetAsText("778");
  ASSERT_TRUE(ds().Post());
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(checks.LastWriteConflicts().empty());
  EXPECT_EQ(Stored("notes"), "ok theirs");
}

// Notes written here survive a change of another field by the other copy.
TEST_F(WriteMergeTest, NotesWrittenHereSurviveAnotherFieldChangedThere) {
  ds().Edit();
  ds().FieldByName("notes")->SetLines({"mine"});
  ASSERT_EQ(other.Ask("set 2 payee theirs"), "ok 1");
  ASSERT_TRUE(ds().Post());
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(Stored("notes"), "ok mine");
  EXPECT_EQ(Stored("payee"), "ok theirs");
}

// Deleted by the other copy meanwhile: the deleted mark is a field the edit here did not
// change, so the check stays deleted, with the check number typed here, and the warning
// names the mark ("*") so that the edit does not vanish without a word.
TEST_F(WriteMergeTest, ACheckDeletedThereStaysDeletedWithTheEditMadeHereAndWarns) {
  ds().Edit();
  ds().FieldByName("checknum")->SetAsText("777");
  ASSERT_EQ(other.Ask("delete 2"), "ok 1");
  ASSERT_TRUE(ds().Post());
  EXPECT_EQ(warnings,
            std::vector<std::string>{"Changed by another program, its values kept: * [_Post]"});
  EXPECT_EQ(checks.LastWriteConflicts(), std::vector<std::string>{"*"});
  EXPECT_EQ(other.Ask("deleted 2"), "ok 1");
  EXPECT_EQ(Stored("checknum"), "ok 777");
  EXPECT_TRUE(ds().IsDeleted());
}

}  // namespace
}  // namespace payquill
