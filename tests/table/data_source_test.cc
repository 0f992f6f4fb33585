// Data source and data links: notification routing, the data source's own events, range
// bookkeeping of links, synchronisation with the table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/error.h"
#include "table/component_layer.h"
#include "table/field.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::MemoryTable;
using testing::RecordingLink;
using Log = std::vector<std::string>;

// The members' order matters: the link holds a pointer to the log and gets attached to the table,
// so it is declared last and destroyed first.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's table member is already constructed when this runs, but its records and, in
    // most tests, its data set follow the component layer's setup.
    InitComponentLayer({});
    table.AddRecords(5);
  }
  // The buffer count is set before attaching, so the link asks for its window size from the start.
  // Clearing the log last drops the events of opening and attaching, and each test then compares
  // just what it caused itself.
  void OpenAndAttach(int bufferCount = 1) {
    table.OpenDataSet();
    link.SetBufferCount(bufferCount);
    link.SetDataSource(&table);
    log.clear();
  }
  TKsDataSet& ds() { return *table.DataSet(); }
  // Reads the id out of the data set's active buffer, not from the table's cursor. The two can
  // differ, which is what the SyncFromTable tests rely on.
  int ActiveId() { return MemoryTable::IdOfBuffer(ds(), ds().ActiveBuffer()); }

  Log log;
  MemoryTable table{MemoryTable::IdName()};
  RecordingLink link{&log};
};

TEST_F(DataSourceTest, DataSetWithoutFieldsIsInactiveAndLinksOnlyGetUpdateState) {
  ds().Open();  // no fields were added
  EXPECT_EQ(ds().State(), TKsDataSetState::tsBrowse);
  // The data set itself says tsBrowse, but the source reports tsInactive as long as there are no
  // fields. That keeps the link inactive, so neither Next nor the layout event below gets through
  // to the link or to OnDataChange.
  EXPECT_EQ(table.State(), TKsDataSetState::tsInactive);
  int dataChanges = 0;
  table.OnDataChange = [&](TKsDataSource&, TKsField*) { ++dataChanges; };
  link.SetDataSource(&table);
  EXPECT_FALSE(link.Active());
  ds().Next();
  ds().DataEvent(TKsDataEvent::teLayoutChange, 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(dataChanges, 0);
  // teUpdateState still reaches the link: once fields exist and the state changes, it wakes.
  table.AddFields();
  ds().DataEvent(TKsDataEvent::teUpdateState, 0);
  EXPECT_TRUE(link.Active());
}

TEST_F(DataSourceTest, OnDataChangeGetsTheFieldOrNil) {
  OpenAndAttach();
  std::vector<TKsField*> seen;
  int updateData = 0;
  table.OnDataChange = [&](TKsDataSource& sender, TKsField* field) {
    EXPECT_EQ(&sender, &table);
    seen.push_back(field);
  };
  table.OnUpdateData = [&](TKsDataSource&) { ++updateData; };
  TKsField* name = ds().FieldByName("name");
  ds().Edit();
  // Edit sends notifications of its own. They are dropped here, so that both lists start with the
  // SetAsText below.
  seen.clear();
  log.clear();
  name->SetAsText("x");                                           // teFieldChange
  ds().DataEvent(TKsDataEvent::teRecordChange, FieldInfo(name));  // teRecordChange
  ds().DataEvent(TKsDataEvent::teDataSetChange, 0);
  ds().DataEvent(TKsDataEvent::teDataSetScroll, 0);
  ds().DataEvent(TKsDataEvent::teLayoutChange, 0);
  ds().DataEvent(TKsDataEvent::teCheckBrowseMode, 0);  // links only
  ds().UpdateRecord();
  // Field events pass the field, the three events about the whole data set pass nullptr, and
  // teCheckBrowseMode calls no handler. UpdateRecord goes to OnUpdateData instead. The link sees
  // teRecordChange as a second teFieldChange(name).
  EXPECT_EQ(seen, (std::vector<TKsField*>{name, name, nullptr, nullptr, nullptr}));
  EXPECT_EQ(updateData, 1);
  EXPECT_EQ(log,
            (Log{"teFieldChange(name)", "teFieldChange(name)", "teDataSetChange",
                 "teDataSetScroll(0)", "teLayoutChange", "teCheckBrowseMode", "teUpdateRecord"}));
}

TEST_F(DataSourceTest, DsEventPropertiesReachTheDataSetsEvents) {
  int called = 0;
  table.SetDSAfterPost([&](TKsDataSet&) { ++called; });
  table.SetDSBeforeDelete([&](TKsDataSet&, bool& ok) {
    ++called;
    ok = false;
  });
  // Handlers set through the source land in the data set's own event members, and one that was
  // never set reads back as an empty function.
  EXPECT_TRUE(static_cast<bool>(ds().AfterPost));
  EXPECT_TRUE(static_cast<bool>(table.DSBeforeDelete()));
  EXPECT_FALSE(static_cast<bool>(table.DSAfterCancel()));
  OpenAndAttach();
  ds().Delete();
  // Setting ok to false vetoes the delete: the handler ran once, yet record 1 is still there.
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(table.RecordDeleted(1));
}

TEST(DataSourceDefaultsTest, BaseDataSourceOperationsHaveTheirDefaults) {
  TKsDataSource source;
  // A recognisable start value shows that GetBookmark returns 1 without touching its argument.
  std::int32_t bookmark = 77;
  std::vector<std::string> lines{"old"};
  EXPECT_EQ(source.GetBookmarkSize(), 4);
  EXPECT_EQ(source.SetToBookmark(bookmark), 0);
  EXPECT_EQ(source.GetBookmark(bookmark), 1);
  EXPECT_EQ(bookmark, 77);
  source.GetMemo(5, lines);
  // GetMemo replaces the lines it is given, so "old" must be gone rather than followed by the new
  // text.
  EXPECT_EQ(lines, (std::vector<std::string>{"Not linked"}));
  EXPECT_EQ(source.GetRecordCount(), 0);
  EXPECT_FALSE(source.IsRecordDeleted());
  EXPECT_TRUE(source.TableDelete());
  EXPECT_TRUE(source.TableFirst());
  EXPECT_TRUE(source.TableInsert());
  EXPECT_TRUE(source.TableLast());
  EXPECT_TRUE(source.TableMoveBy(3));
  // The single steps fail while TableFirst, TableLast and TableMoveBy report success, so callers
  // cannot take the latter as proof that a record exists.
  EXPECT_FALSE(source.TableNext());
  EXPECT_TRUE(source.TablePost());
  EXPECT_FALSE(source.TablePrior());
  EXPECT_TRUE(source.TableRefresh());
  EXPECT_TRUE(source.TableRestore());
  EXPECT_EQ(source.State(), TKsDataSetState::tsInactive);
}

TEST(DataSourceDefaultsTest, DataSetOpensOnTheBaseDataSource) {
  TKsDataSource source;
  std::uint8_t slot[5] = {};
  // One field is enough for the source to report the data set's state; without it State() would
  // stay tsInactive after Open.
  source.DataSet()->AddField("id", 'N', slot, 0, 5);
  source.DataSet()->Open();
  EXPECT_EQ(source.State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(source.DataSet()->GetRecordCount(), 0);
  source.DataSet()->Close();
  EXPECT_EQ(source.State(), TKsDataSetState::tsInactive);
}

TEST_F(DataSourceTest, LinkRangeTracksTheActiveRecord) {
  OpenAndAttach(3);
  EXPECT_EQ(link.RecordCount(), 3);
  // From record 1, moving by 2 reaches record 3 in row 2 of the three-row window, with no
  // scrolling yet.
  ds().MoveBy(2);
  EXPECT_EQ(link.ActiveRecord(), 2);
  link.SetActiveRecord(0);  // painting rows: only the active index changes
  EXPECT_EQ(ds().ActiveRecord(), 0);
  EXPECT_EQ(table.RecNo(), 3);
  // The active row has to be put back after painting, because the next MoveBy is counted from the
  // record it stands on.
  link.SetActiveRecord(2);
  ds().MoveBy(2);  // scrolls the window two rows
  // Record 3 plus 2 is record 5, so the window now shows records 3 to 5. The data set scrolls its
  // buffers while the link's own range still starts at 0.
  EXPECT_EQ(link.FirstRecord(), 0);
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(ActiveId(), 5);
}

TEST_F(DataSourceTest, SelectRowCopiesTheRowIntoTheFieldBuffer) {
  OpenAndAttach(3);
  // The window shows records 1 to 3, so row 2 is record 3. Unlike SetActiveRecord, this also has
  // to fill the field buffer, which is read below.
  link.SelectRow(2);
  EXPECT_EQ(ds().ActiveRecord(), 2);
  EXPECT_EQ(GetIntSlot(table.SlotSpan(0)), 3);
  EXPECT_EQ(GetTextSlot(table.SlotSpan(1)).substr(0, 2), "r3");
}

TEST_F(DataSourceTest, ReadOnlyLinkDoesNotEdit) {
  OpenAndAttach();
  link.SetReadOnly(true);
  // A refused Edit must leave the data set in browse state, not just return false.
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds().State(), TKsDataSetState::tsBrowse);
  link.SetReadOnly(false);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds().State(), TKsDataSetState::tsEdit);
  link.SetReadOnly(true);  // editing follows the read-only flag at once
  EXPECT_FALSE(link.Editing());
}

TEST_F(DataSourceTest, UpdatingLinkDoesNotHearItsOwnFieldChanges) {
  // Shares the log with the fixture's link. A second teFieldChange entry would therefore reveal
  // that this link had heard its own change.
  struct StoringLink : RecordingLink {
    using RecordingLink::RecordingLink;
    TKsField* target = nullptr;
    bool updatingSeen = false;
    void UpdateData() override {
      updatingSeen = Updating();
      target->SetAsText("from control");
      // Raising after the store checks both that the change was already announced and that the
      // updating flag is reset on the way out.
      throw std::runtime_error("control refused");
    }
  } control(&log);
  // The fixture's link is attached first and so gets the update request first. In the opposite
  // order the exception would stop the request before it reached that link.
  OpenAndAttach();
  control.target = ds().FieldByName("name");
  control.SetDataSource(&table);
  ds().Edit();
  log.clear();
  EXPECT_THROW(ds().UpdateRecord(), std::runtime_error);
  EXPECT_TRUE(control.updatingSeen);
  EXPECT_FALSE(control.Updating());  // reset although UpdateData raised
  // The other link heard the update request and the field change; the storing link heard
  // neither its own change nor (having thrown) anything after it.
  EXPECT_EQ(log, (Log{"teUpdateRecord", "teFieldChange(name)"}));
}

TEST_F(DataSourceTest, SetDataSourceToTheSameSourceReattachesAtTheEnd) {
  OpenAndAttach();
  RecordingLink second;
  second.SetDataSource(&table);
  link.SetDataSource(&table);
  // Stops the test here if a link was lost or listed twice, before the list is indexed. The order
  // goes from link, second to second, link.
  ASSERT_EQ(table.DataLinks().size(), 2u);
  EXPECT_EQ(table.DataLinks()[0], &second);
  EXPECT_EQ(table.DataLinks()[1], &link);
}

TEST(DataSourceLifetimeTest, DestroyingTheDataSourceDetachesItsLinks) {
  InitComponentLayer({});
  // Declared outside the block so that it outlives the table. Its source pointer must be cleared
  // by the table's destructor, or it would dangle.
  RecordingLink link;
  {
    MemoryTable table(MemoryTable::IdName());
    table.AddRecords(2);
    table.OpenDataSet();
    link.SetDataSource(&table);
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.DataSet(), nullptr);
}

TEST_F(DataSourceTest, SyncFromTableShowsTheTablesCurrentRecord) {
  OpenAndAttach(3);
  // Moves the table's cursor behind the data set's back, so the data set still stands on record 1
  // until the sync.
  table.GoTo(4);  // the table component moved the cursor
  table.SyncFromTable();
  EXPECT_EQ(ActiveId(), 4);
  EXPECT_EQ(ds().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(log.back(), "teDataSetChange");
}

TEST_F(DataSourceTest, SyncFromTableAtEndOfFileAppends) {
  OpenAndAttach(3);
  table.GoTo(99);  // past the last record
  table.SyncFromTable();
  // With five records, position 99 has no record to show, so the data set goes into insert state
  // instead of browse.
  EXPECT_EQ(ds().State(), TKsDataSetState::tsInsert);
}

TEST_F(DataSourceTest, SyncFromTableDoesNothingWhileTheEngineReportsAnError) {
  OpenAndAttach(3);
  table.GoTo(4);
  SetErrorCode(5);
  table.SyncFromTable();
  // The error code is engine state outside the fixture, so it is set back before the checks and
  // does not carry over into later tests.
  SetErrorCode(0);
  EXPECT_EQ(ActiveId(), 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(DataSourceTest, SyncFromTableDoesNothingWhileControlsAreDisabled) {
  OpenAndAttach(3);
  table.GoTo(4);
  ds().DisableControls();
  table.SyncFromTable();
  ds().EnableControls();
  // Enabling the controls does not make up for the skipped sync: the table stands on record 4, the
  // data set still on 1.
  EXPECT_EQ(ActiveId(), 1);
}

TEST_F(DataSourceTest, RefreshActiveRecordLoadsFieldBufferAndEditsQuietly) {
  OpenAndAttach(2);
  int dataChanges = 0;
  int beforeEdit = 0;
  table.OnDataChange = [&](TKsDataSource&, TKsField*) { ++dataChanges; };
  ds().BeforeEdit = [&](TKsDataSet&, bool&) { ++beforeEdit; };
  // Writes to the field buffer directly, bypassing TKsField, so no field event is sent and the
  // active record does not have the text yet.
  PutTextSlot(table.SlotSpan(1), "by name");  // SetCField wrote the field buffer
  table.RefreshActiveRecord();
  EXPECT_EQ(ds().State(), TKsDataSetState::tsEdit);
  EXPECT_TRUE(ds().Modified());
  EXPECT_EQ(ds().FieldByName("name")->GetAsText(), "by name");
  EXPECT_EQ(log, (Log{"teCheckBrowseMode", "teUpdateState", "teLayoutChange"}));
  // A teLayoutChange normally calls OnDataChange with nullptr, but not during this refresh.
  // BeforeEdit is skipped as well, so a handler there can neither see nor veto the switch to edit
  // state.
  EXPECT_EQ(dataChanges, 0);
  EXPECT_EQ(beforeEdit, 0);
  EXPECT_TRUE(ds().Post());
  // The name's slot takes 11 bytes from offset 5 of the stored record. Reading it there proves
  // that Post wrote the text through to the table.
  EXPECT_EQ(GetTextSlot(std::span<const std::uint8_t>(table.Record(1)).subspan(5, 11)).substr(0, 7),
            "by name");
}

}  // namespace
}  // namespace payquill
