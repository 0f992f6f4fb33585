// The data set of the data-aware layer on a real checks table: browsing, editing and
// posting, inserting, deleting and restoring, memo lines, and the application's writes by
// name, each checked from a second program that shares the table.
#include <gtest/gtest.h>

#include "table/data_set.h"
#include "table/field.h"
#include "table/ks_dbf_fixture.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::HelperProcess;
using testing::RecordingLink;

// The grid-like link and the helper process stay attached for a whole test, so a change can be
// checked twice: in the data set's window, and in the file as a second program reads it.
class KsDbfDataSetTest : public testing::KsDbfTest {
 protected:
  // Opens the checks table with `count` checks (payee "payee<i>", amount i * 10) and
  // attaches a grid-like link showing `rows` rows.
  void Open(int count, int rows = 3) {
    Bind(checks);
    checks.SetActive(true);
    ASSERT_TRUE(checks.Active()) << ErrorMsg();
    // The file is new, so check i becomes record i: the second one is record 2 with "payee2" and
    // 20. The tests use these numbers when they ask the helper for a record.
    for (int i = 1; i <= count; ++i) AppendCheck(checks, "payee" + std::to_string(i), i * 10);
    // The window takes its height from the link. With 5 checks and 3 rows it holds part of the
    // table, which is what makes scrolling visible.
    link.SetBufferCount(rows);
    link.SetDataSource(&checks);
    ds().First();
    ASSERT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  }
  // The members are destroyed only after TearDown, too late for a clean close, so the link is
  // detached and the table closed by hand here.
  void TearDown() override {
    link.SetDataSource(nullptr);
    checks.SetActive(false);  // before the engine and the component layer are reset
    testing::KsDbfTest::TearDown();
  }
  TKsDataSet& ds() { return *checks.DataSet(); }
  std::string Payee() { return ds().FieldByName("payee")->GetAsText(); }
  // Field reads follow the active row, so the loop moves that row through the window. It puts the
  // old row back at the end, and a later Payee() still reads the record the test stood on.
  std::vector<std::string> WindowPayees() {
    std::vector<std::string> out;
    const std::int32_t active = ds().ActiveRecord();
    for (std::int32_t i = 0; i < ds().WindowCount(); ++i) {
      ds().SetActiveRecord(i);
      out.push_back(Payee());
    }
    ds().SetActiveRecord(active);
    return out;
  }
  // Character fields come back from the helper at full field width: "Jones" in the 40-wide payee
  // needs 35 blanks. `s` must not be longer than `width`, because the subtraction is unsigned.
  static std::string Padded(const std::string& s, std::size_t width) {
    return s + std::string(width - s.size(), ' ');
  }

  std::vector<std::string> log;
  TKsDbf checks;
  // Declared after `log` and `checks`, so it is built after them and destroyed before them; it
  // holds the address of `log`.
  RecordingLink link{&log};
  HelperProcess other;
};

TEST_F(KsDbfDataSetTest, BrowseMovesTheWindowOverTheTable) {
  Open(5);
  EXPECT_EQ(WindowPayees(), (std::vector<std::string>{"payee1", "payee2", "payee3"}));
  EXPECT_EQ(Payee(), "payee1");
  EXPECT_TRUE(ds().Bof());
  ds().Next();
  ds().Next();
  // Two moves reach the last of the three rows; the third has to scroll by one, so payee1 leaves
  // the window and payee4 enters.
  ds().Next();
  EXPECT_EQ(Payee(), "payee4");
  EXPECT_EQ(WindowPayees(), (std::vector<std::string>{"payee2", "payee3", "payee4"}));
  ds().Last();
  EXPECT_EQ(Payee(), "payee5");
  EXPECT_TRUE(ds().Eof());
  ds().Prior();
  EXPECT_EQ(Payee(), "payee4");
  // The text has the field's two decimals, and the date follows the MM/dd/yy format set by the
  // fixture.
  EXPECT_EQ(ds().FieldByName("amtnumbers")->GetAsText(), "40.00");
  EXPECT_EQ(ds().FieldByName("chkdate")->GetAsText(), "07/04/24");
  EXPECT_EQ(ds().GetRecordCount(), 5);
}

TEST_F(KsDbfDataSetTest, EditAndPostWritesTheRecordForEveryone) {
  Open(3);
  ds().Next();
  ds().Edit();
  ds().FieldByName("payee")->SetAsText("Jones");
  ds().FieldByName("amtnumbers")->SetAsText("99.5");
  ASSERT_TRUE(ds().Post());
  EXPECT_EQ(ds().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(Payee(), "Jones");
  EXPECT_EQ(other.Ask("read 2 payee"), "ok " + Padded("Jones", 40));
  // The helper prints the bare number, unlike GetAsText, which would pad it to two decimals.
  // Record 1 and the count then show that the post overwrote record 2 in place.
  EXPECT_EQ(other.Ask("read 2 amtnumbers"), "ok 99.5");
  EXPECT_EQ(other.Ask("read 1 payee"), "ok " + Padded("payee1", 40));
  EXPECT_EQ(other.Ask("count"), "ok 3");
}

TEST_F(KsDbfDataSetTest, PostWhileAnotherProgramHoldsTheRecordFailsAndWarns) {
  Open(2);
  ASSERT_EQ(other.Ask("rlock 1"), "ok 1");
  // Open left the data set on record 1, the one the helper has locked. Post needs that lock, so it
  // returns false, records one warning and leaves the file as it was.
  ds().Edit();
  ds().FieldByName("payee")->SetAsText("blocked");
  EXPECT_FALSE(ds().Post());
  EXPECT_EQ(warnings, std::vector<std::string>{"Lock failed [_Post]"});
  EXPECT_EQ(other.Ask("read 1 payee"), "ok " + Padded("payee1", 40));
}

TEST_F(KsDbfDataSetTest, AppendAndPostAddsARecordTheOtherProgramCounts) {
  Open(3);
  ds().Append();
  EXPECT_EQ(ds().State(), TKsDataSetState::tsInsert);
  ds().FieldByName("payee")->SetAsText("New payee");
  ds().FieldByName("chkdate")->SetAsText("12/24/24");
  ASSERT_TRUE(ds().Post());
  EXPECT_EQ(Payee(), "New payee");
  EXPECT_EQ(checks.RecCount(), 4);
  EXPECT_EQ(other.Ask("count"), "ok 4");
  EXPECT_EQ(other.Ask("read 4 payee"), "ok " + Padded("New payee", 40));
  EXPECT_EQ(other.Ask("read 4 chkdate"), "ok 12/24/24");
  // The new record is the last one, so the three-row window ends with it and payee1 has dropped
  // out.
  EXPECT_EQ(WindowPayees(), (std::vector<std::string>{"payee2", "payee3", "New payee"}));
}

TEST_F(KsDbfDataSetTest, InsertInTheMiddleAppendsToTheFile) {
  Open(3);
  ds().Next();
  ds().Insert();
  ds().FieldByName("payee")->SetAsText("Inserted");
  ASSERT_TRUE(ds().Post());
  EXPECT_EQ(other.Ask("count"), "ok 4");
  // Inserting at record 2 still gives record 4: the new record goes to the end of the file and the
  // existing ones keep their numbers.
  EXPECT_EQ(other.Ask("read 4 payee"), "ok " + Padded("Inserted", 40));
}

TEST_F(KsDbfDataSetTest, DeleteAndRestoreMarkTheRecordInTheFile) {
  Open(3);
  ds().Next();
  // Deleting sets a mark and removes nothing, which is why Restore can undo it.
  ASSERT_TRUE(ds().Delete());
  EXPECT_TRUE(ds().IsDeleted());
  EXPECT_EQ(other.Ask("deleted 2"), "ok 1");
  EXPECT_EQ(Payee(), "payee2");  // the record stays in the window
  ASSERT_TRUE(ds().Restore());
  EXPECT_FALSE(ds().IsDeleted());
  EXPECT_EQ(other.Ask("deleted 2"), "ok 0");
}

TEST_F(KsDbfDataSetTest, DeletedRecordsDisappearFromTheWindowWhenHidden) {
  Open(4);
  ds().Next();
  ASSERT_TRUE(ds().Delete());
  checks.HideDeletedRecs = true;
  // Moving to the first record fills the window again under the new setting. Three of the four
  // checks remain, just enough for its three rows.
  ds().First();
  EXPECT_EQ(WindowPayees(), (std::vector<std::string>{"payee1", "payee3", "payee4"}));
}

TEST_F(KsDbfDataSetTest, MemoLinesAreWrittenAndReadBack) {
  Open(2);
  ds().Next();
  ds().Edit();
  TKsField* notes = ds().FieldByName("notes");
  // As text a memo shows just its state, "none" when empty and "MEMO" when filled. The content
  // goes through SetLines and GetLines.
  EXPECT_EQ(notes->GetAsText(), "none");
  notes->SetLines({"Called on Monday.", "Zürich branch", "Authorised: yes"});
  ASSERT_TRUE(ds().Post());
  EXPECT_EQ(notes->GetAsText(), "MEMO");
  EXPECT_EQ(other.Ask("read 2 notes"),
            "ok Called on Monday.|Z\x81rich branch|Authorised: yes");  // stored in CP437
  // Going to record 1 and back makes the field load the memo of record 2 again. The empty lines in
  // between show that `notes` follows the current record.
  ds().First();
  EXPECT_TRUE(notes->GetLines().empty());
  ds().Next();
  EXPECT_EQ(notes->GetLines(),
            (std::vector<std::string>{"Called on Monday.", "Zürich branch", "Authorised: yes"}));
}

TEST_F(KsDbfDataSetTest, ApplicationWritesByNameShowInTheDataSet) {
  Open(2);
  // A check saved by the application: the data set catches up with the new record.
  checks.SetCField("payee", "Saved check");
  EXPECT_EQ(ds().State(), TKsDataSetState::tsEdit);  // the link sees the typed value
  EXPECT_EQ(Payee(), "Saved check");
  checks.SetRealField("amtnumbers", 5);
  ASSERT_TRUE(checks.ALock());
  // Append writes the field buffer as a new record. Record 1 was current while the values were
  // set, yet it keeps its payee, as the last check shows.
  checks.Append();
  checks.UnLock();
  EXPECT_EQ(ds().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(Payee(), "Saved check");
  EXPECT_EQ(other.Ask("count"), "ok 3");
  EXPECT_EQ(other.Ask("read 3 payee"), "ok " + Padded("Saved check", 40));
  EXPECT_EQ(other.Ask("read 1 payee"), "ok " + Padded("payee1", 40));
}

}  // namespace
}  // namespace payquill
