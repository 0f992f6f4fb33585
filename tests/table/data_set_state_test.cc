// The order of notifications and events of every data set state transition, as a link and
// the data set's event handlers see them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "table/component_layer.h"
#include "table/field.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::MemoryTable;
using testing::RecordingLink;
using Log = std::vector<std::string>;

// Takes a data set over an in-memory table through its state changes and compares the full
// sequence of link notifications, event handlers and table routines with an expected list. All
// three sources append to one log, which makes the order between them visible. A table of rows
// feeds the parameterised test: it brings a fresh Recorder into the starting state, clears the
// log, runs one action and checks the log and the final state. The separate tests after it cover
// reopening, a failed open, the modified flag and handlers that throw.
class Recorder {
 public:
  // The link can be attached before or after the open, but the log is cleared either way, so a
  // test starts with an open data set and no trace of how it got there.
  Recorder(int records, bool attachBeforeOpen = false) {
    InitComponentLayer({});
    table.AddRecords(records);
    table.log = &log;
    // Names the table routines that go into the log. _Refresh is left out because re-reads also
    // happen as plain fetches and would clutter most rows.
    table.logged = {"_Post", "_Insert", "_Delete", "_Restore", "_First"};
    Wire(*table.DataSet());
    if (attachBeforeOpen) {
      link.SetDataSource(&table);
      table.OpenDataSet();
    } else {
      table.OpenDataSet();
      link.SetDataSource(&table);
    }
    log.clear();
  }
  TKsDataSet& ds() { return *table.DataSet(); }

  // Declared before the table and the link, which hold its address, so it is built before them and
  // destroyed after them.
  Log log;
  MemoryTable table{MemoryTable::IdName()};
  RecordingLink link{&log};
  // The confirming handlers read this at the time of the call, so a test may set it after the
  // Recorder is built.
  bool refuse = false;

 private:
  // The handlers capture this Recorder by address, so it must stay where it was built while the
  // data set can still call them.
  void Wire(TKsDataSet& d) {
    auto notify = [this](const char* name) {
      return [this, name](TKsDataSet&) { log.push_back(name); };
    };
    auto confirm = [this](const char* name) {
      return [this, name](TKsDataSet&, bool& ok) {
        // Logged before the refusal, so a refused action still shows which event was asked. When
        // not refusing, the handler leaves ok as it came.
        log.push_back(name);
        if (refuse) ok = false;
      };
    };
    d.BeforeOpen = notify("BeforeOpen");
    d.AfterOpen = notify("AfterOpen");
    d.BeforeClose = notify("BeforeClose");
    d.AfterClose = notify("AfterClose");
    d.AfterInsert = notify("AfterInsert");
    d.AfterEdit = notify("AfterEdit");
    d.AfterPost = notify("AfterPost");
    d.AfterCancel = notify("AfterCancel");
    d.AfterDelete = notify("AfterDelete");
    d.AfterRestore = notify("AfterRestore");
    d.OnNewRecord = notify("OnNewRecord");
    d.BeforeInsert = confirm("BeforeInsert");
    d.BeforeEdit = confirm("BeforeEdit");
    d.BeforePost = confirm("BeforePost");
    d.BeforeCancel = confirm("BeforeCancel");
    d.BeforeDelete = confirm("BeforeDelete");
    d.BeforeRestore = confirm("BeforeRestore");
  }
};

// Changes a value through the field, which marks the data set as modified. That mark decides
// whether Post writes and fires its events or just leaves the edit state.
void Modify(TKsDataSet& ds) { ds.FieldByName("name")->SetAsText("changed"); }

// One row of the transition table. A null setup means that the action starts from browse state,
// just after the open; records of 0 makes Edit take the insert path.
struct Transition {
  const char* name;
  int records;
  std::function<void(Recorder&)> setup;  // brings the data set into the "from" state
  std::function<void(Recorder&)> action;
  Log expected;
  TKsDataSetState to;
};

// The rows live in a static local, built at the first call, so the returned reference stays valid
// for the rest of the run.
const std::vector<Transition>& Transitions() {
  static const std::vector<Transition> rows = {
      {"Close",
       3,
       nullptr,
       [](Recorder& r) { r.ds().Close(); },
       {"BeforeClose", "teUpdateState", "AfterClose"},
       TKsDataSetState::tsInactive},
      {"Edit",
       3,
       nullptr,
       [](Recorder& r) { r.ds().Edit(); },
       {"teCheckBrowseMode", "BeforeEdit", "_Refresh", "teUpdateState", "AfterEdit"},
       TKsDataSetState::tsEdit},
      {"EditRefused",
       3,
       [](Recorder& r) { r.refuse = true; },
       [](Recorder& r) { r.ds().Edit(); },
       {"teCheckBrowseMode", "BeforeEdit"},
       TKsDataSetState::tsBrowse},
      {"Insert",
       3,
       nullptr,
       [](Recorder& r) { r.ds().Insert(); },
       {"teCheckBrowseMode", "BeforeInsert", "teUpdateState", "OnNewRecord", "teDataSetChange",
        "AfterInsert"},
       TKsDataSetState::tsInsert},
      {"EditOnEmptyTableInserts",
       0,
       nullptr,
       [](Recorder& r) { r.ds().Edit(); },
       {"teCheckBrowseMode", "BeforeInsert", "teUpdateState", "OnNewRecord", "teDataSetChange",
        "AfterInsert"},
       TKsDataSetState::tsInsert},
      {"Append",
       3,
       nullptr,
       [](Recorder& r) { r.ds().Append(); },
       {"teCheckBrowseMode", "BeforeInsert", "teDataSetChange", "teUpdateState", "OnNewRecord",
        "teDataSetChange", "AfterInsert"},
       TKsDataSetState::tsInsert},
      {"EnterEditQuietly",
       3,
       nullptr,
       [](Recorder& r) { r.ds().EnterEditQuietly(); },
       {"teCheckBrowseMode", "teUpdateState"},
       TKsDataSetState::tsEdit},
      {"PostModifiedEdit",
       3,
       [](Recorder& r) {
         r.ds().Edit();
         // Without this change the row would behave like PostUnmodified, whose log has no
         // BeforePost, _Post or AfterPost.
         Modify(r.ds());
       },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Post()); },
       // The change notices held back while BeforePost runs are released when it returns.
       {"teUpdateRecord", "teCheckBrowseMode", "BeforePost", "teDataSetChange", "_Post",
        "teUpdateState", "teDataSetChange", "AfterPost"},
       TKsDataSetState::tsBrowse},
      {"PostModifiedInsert",
       3,
       [](Recorder& r) {
         // Starting from Insert makes the write go through _Insert instead of _Post; the notices
         // around it are the same as for a modified edit.
         r.ds().Insert();
         Modify(r.ds());
       },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Post()); },
       {"teUpdateRecord", "teCheckBrowseMode", "BeforePost", "teDataSetChange", "_Insert",
        "teUpdateState", "teDataSetChange", "AfterPost"},
       TKsDataSetState::tsBrowse},
      {"PostUnmodified",
       3,
       [](Recorder& r) { r.ds().Edit(); },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Post()); },
       {"teUpdateRecord", "teCheckBrowseMode", "teUpdateState", "teDataSetChange",
        "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"PostRefused",
       3,
       [](Recorder& r) {
         r.ds().Edit();
         Modify(r.ds());
         // Must come after Edit, which asks BeforeEdit through the same flag. Set earlier, it
         // would keep the data set in browse state and Post would have nothing to refuse.
         r.refuse = true;
       },
       [](Recorder& r) { EXPECT_FALSE(r.ds().Post()); },
       {"teUpdateRecord", "teCheckBrowseMode", "BeforePost", "teDataSetChange", "teDataSetChange"},
       TKsDataSetState::tsEdit},
      {"Cancel",
       3,
       [](Recorder& r) { r.ds().Edit(); },
       [](Recorder& r) { r.ds().Cancel(); },
       {"teCheckBrowseMode", "BeforeCancel", "teUpdateState", "teDataSetChange", "teDataSetChange",
        "AfterCancel"},
       TKsDataSetState::tsBrowse},
      {"CancelRefused",
       3,
       [](Recorder& r) {
         r.ds().Edit();
         // Set once the edit has begun, for the same reason as in PostRefused; here it is
         // BeforeCancel that says no, and the edit goes on.
         r.refuse = true;
       },
       [](Recorder& r) { r.ds().Cancel(); },
       {"teCheckBrowseMode", "BeforeCancel"},
       TKsDataSetState::tsEdit},
      {"DeleteBrowse",
       3,
       nullptr,
       [](Recorder& r) { EXPECT_TRUE(r.ds().Delete()); },
       {"teCheckBrowseMode", "BeforeDelete", "_Delete", "teDataSetChange", "AfterDelete",
        "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"DeleteEdit",
       3,
       [](Recorder& r) { r.ds().Edit(); },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Delete()); },
       {"teCheckBrowseMode", "BeforeDelete", "_Delete", "teUpdateState", "teDataSetChange",
        "AfterDelete", "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"DeleteRefused",
       3,
       [](Recorder& r) { r.refuse = true; },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Delete()); },
       {"teCheckBrowseMode", "BeforeDelete", "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"DeleteInsert",
       3,
       [](Recorder& r) { r.ds().Insert(); },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Delete()); },
       {"teCheckBrowseMode", "teUpdateState", "teDataSetChange", "teDataSetChange",
        "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"RestoreBrowse",
       3,
       nullptr,
       [](Recorder& r) { EXPECT_TRUE(r.ds().Restore()); },
       {"teCheckBrowseMode", "BeforeRestore", "_Restore", "teDataSetChange", "AfterRestore",
        "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"RestoreEdit",
       3,
       [](Recorder& r) { r.ds().Edit(); },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Restore()); },
       {"teCheckBrowseMode", "BeforeRestore", "_Restore", "teUpdateState", "teDataSetChange",
        "AfterRestore", "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"RestoreInsert",
       3,
       [](Recorder& r) { r.ds().Append(); },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Restore()); },
       {"teCheckBrowseMode", "teUpdateState", "teDataSetChange", "teDataSetChange",
        "teDataSetChange"},
       TKsDataSetState::tsBrowse},
      {"NavigationInEditPostsFirst",
       3,
       [](Recorder& r) {
         // Next first sends its own teCheckBrowseMode, and that check posts the pending edit. The
         // post's whole sequence therefore sits inside the move's, and teDataSetScroll(1) comes
         // last.
         r.ds().Edit();
         Modify(r.ds());
       },
       [](Recorder& r) { EXPECT_TRUE(r.ds().Next()); },
       {"teCheckBrowseMode", "teUpdateRecord", "teCheckBrowseMode", "BeforePost", "teDataSetChange",
        "_Post", "teUpdateState", "teDataSetChange", "AfterPost", "teDataSetChange",
        "teDataSetScroll(1)"},
       TKsDataSetState::tsBrowse},
      {"NavigationInEditRefusedPost",
       3,
       [](Recorder& r) {
         r.ds().Edit();
         Modify(r.ds());
         r.refuse = true;
       },
       [](Recorder& r) {
         // Next's result cannot show that the move was dropped, so the record number is compared
         // before and after.
         const std::int32_t before = r.table.RecNo();
         r.ds().Next();  // Next reports !EOF even when the move did not happen
         EXPECT_EQ(r.table.RecNo(), before);
       },
       {"teCheckBrowseMode", "teUpdateRecord", "teCheckBrowseMode", "BeforePost", "teDataSetChange",
        "teDataSetChange"},
       TKsDataSetState::tsEdit},
  };
  return rows;
}

// GoogleTest finds this by its name and prints the row's name in messages, in place of the raw
// bytes of a struct it cannot print.
void PrintTo(const Transition& t, std::ostream* os) { *os << t.name; }

class StateTransitionTest : public ::testing::TestWithParam<Transition> {};

TEST_P(StateTransitionTest, SendsNotificationsAndEventsInOrder) {
  const Transition& t = GetParam();
  // A new Recorder for each row, so no state, refusal or logged routine carries over from the row
  // before.
  Recorder r(t.records);
  if (t.setup) t.setup(r);
  // Drops what setup caused, so the expected list holds the action's entries alone.
  r.log.clear();
  // The re-read of the record is part of Edit's row; elsewhere re-reads are fetches.
  if (std::string(t.name) == "Edit") r.table.logged.insert("_Refresh");
  t.action(r);
  EXPECT_EQ(r.log, t.expected);
  // The log alone is not enough: a refused action may send a plausible sequence and still end in
  // the wrong state.
  EXPECT_EQ(r.ds().State(), t.to);
}

// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryRow, StateTransitionTest, ::testing::ValuesIn(Transitions()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataSetStateTest, OpenSendsUpdateStateBetweenBeforeAndAfterOpen) {
  Recorder r(3, /*attachBeforeOpen=*/true);
  // The Recorder has already opened the table, so it is closed and its notices are cleared before
  // the open under test.
  r.ds().Close();
  r.log.clear();
  r.ds().Open();
  // _First comes before teUpdateState: the first record is positioned before the links hear that
  // the data set is open.
  EXPECT_EQ(r.log, (Log{"BeforeOpen", "_First", "teUpdateState", "AfterOpen"}));
  EXPECT_EQ(r.ds().State(), TKsDataSetState::tsBrowse);
  EXPECT_TRUE(r.link.Active());
}

TEST(DataSetStateTest, FailedOpenLeavesDataSetClosedWithoutAfterOpen) {
  // Fails at the first positioning, which Open reaches after it has begun its work, so there is
  // something to undo.
  struct FailingFirst : MemoryTable {
    FailingFirst() : MemoryTable(MemoryTable::IdName()) {}
    bool TableFirst() override { throw std::runtime_error("cannot read"); }
  } table;
  table.AddRecords(2);
  table.AddFields();
  bool afterOpen = false;
  table.DataSet()->AfterOpen = [&](TKsDataSet&) { afterOpen = true; };
  EXPECT_THROW(table.DataSet()->Open(), std::runtime_error);
  EXPECT_FALSE(afterOpen);
  EXPECT_EQ(table.DataSet()->State(), TKsDataSetState::tsInactive);
  // The failed open gives back its record buffers and its cursor too, not just its state.
  EXPECT_EQ(table.DataSet()->AllocatedBufferCount(), 0);
  EXPECT_FALSE(table.DataSet()->CursorOpen());
}

TEST(DataSetStateTest, ModifiedIsSetByFieldChangesAndClearedByStateChanges) {
  Recorder r(3);
  r.ds().Edit();
  EXPECT_FALSE(r.ds().Modified());
  Modify(r.ds());
  EXPECT_TRUE(r.ds().Modified());
  // Cancel returns to browse state, and that change clears the flag again.
  r.ds().Cancel();
  EXPECT_FALSE(r.ds().Modified());
}

TEST(DataSetStateTest, NewRecordHandlerThatRaisesStillRunsAfterInsertAndStaysInInsert) {
  Recorder r(3);
  // Replaces the logging handler, which is why OnNewRecord is absent from the expected list below.
  r.ds().OnNewRecord = [](TKsDataSet&) { throw std::runtime_error("no"); };
  EXPECT_THROW(r.ds().Insert(), std::runtime_error);
  // The exception reaches the caller after teDataSetChange and AfterInsert have gone out, so the
  // links know about the blank row that remains.
  EXPECT_EQ(r.log, (Log{"teCheckBrowseMode", "BeforeInsert", "teUpdateState", "teDataSetChange",
                        "AfterInsert"}));
  EXPECT_EQ(r.ds().State(), TKsDataSetState::tsInsert);
  EXPECT_FALSE(r.ds().Modified());
}

TEST(DataSetStateTest, BeforePostThatRaisesEnablesControlsAgain) {
  Recorder r(3);
  r.ds().Edit();
  Modify(r.ds());
  r.ds().BeforePost = [](TKsDataSet&, bool&) { throw std::runtime_error("veto"); };
  EXPECT_THROW(r.ds().Post(), std::runtime_error);
  // Controls are disabled while BeforePost runs. A count left above 0 after the throw would hold
  // back later notices to the links.
  EXPECT_EQ(r.ds().DisableCount(), 0);
  EXPECT_EQ(r.ds().State(), TKsDataSetState::tsEdit);
}

}  // namespace
}  // namespace payquill
