// Data set behaviour over an in-memory table: the window of record buffers, navigation,
// editing and its edge cases, disabled controls and the data set's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/kestrel_error.h"
#include "table/component_layer.h"
#include "table/field.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::MemoryTable;
using testing::RecordingLink;
using Log = std::vector<std::string>;

// Exercises a data set's buffer window, navigation and editing over numbered in-memory records, so
// that results can be compared as lists of record ids. The fixture starts the component layer
// anew, opens the table, attaches one link with the requested number of rows and clears the log.
// Tests then move, edit or attach further links, and read back the window, the active row and what
// the link was told. Window rows count from 0 and records from 1, so in a fresh fixture row 0
// holds record 1.
struct Fixture {
  explicit Fixture(int records, int bufferCount = 1) {
    InitComponentLayer({});
    table.AddRecords(records);
    table.OpenDataSet();
    // The row count is set before the link is attached, so the window is fitted to it at once; the
    // notices this causes are cleared below.
    link.SetBufferCount(bufferCount);
    link.SetDataSource(&table);
    log.clear();
  }
  TKsDataSet& ds() { return *table.DataSet(); }
  // Ids of the records in the window, in window order.
  std::vector<int> WindowIds() {
    std::vector<int> ids;
    for (int i = 0; i < ds().WindowCount(); ++i) {
      ids.push_back(MemoryTable::IdOfBuffer(ds(), ds().Buffers(i)));
    }
    return ids;
  }
  // A blank row that is being inserted has id 0, which no record from AddRecords has.
  int ActiveId() { return MemoryTable::IdOfBuffer(ds(), ds().ActiveBuffer()); }

  // The link writes to this log, so it is declared first and destroyed last.
  Log log;
  MemoryTable table{MemoryTable::IdName()};
  RecordingLink link{&log};
};

// Returns the text of the engine exception that f raises. Other exception types pass through and
// fail the test, and the fixed text for no exception makes a missing error readable in the
// comparison.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKestrelError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// --- The window ---

TEST(DataSetWindowTest, OpenFillsWindowFromFirstRecord) {
  Fixture f(10, 4);
  EXPECT_EQ(f.ds().WindowSize(), 4);
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(f.ds().ActiveRecord(), 0);
  EXPECT_EQ(f.ds().AllocatedBufferCount(), 5);  // plus the scratch buffer
}

TEST(DataSetWindowTest, ScrollingMovesBufferPointersWithoutAllocating) {
  Fixture f(20, 3);
  std::set<std::uint8_t*> before;
  // Collects the scratch buffer too: three rows and one scratch make four pointers, and the same
  // four must be there at the end.
  for (int i = 0; i < f.ds().AllocatedBufferCount(); ++i) before.insert(f.ds().Buffers(i));
  std::uint8_t* oldest = f.ds().Buffers(0);
  for (int i = 0; i < 3; ++i) f.ds().Next();  // active at row 2, window full
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(f.ds().Buffers(f.ds().WindowSize()), oldest);  // oldest row became scratch
  // Alternating 4 and -3 takes record 4 to 8, 5, 9, 6 and so on, up to 12 and finally 9. That
  // scrolls the window both ways without touching either end of the 20 records.
  for (int i = 0; i < 10; ++i) f.ds().MoveBy(i % 2 == 0 ? 4 : -3);
  std::set<std::uint8_t*> after;
  for (int i = 0; i < f.ds().AllocatedBufferCount(); ++i) after.insert(f.ds().Buffers(i));
  EXPECT_EQ(before, after);
}

TEST(DataSetWindowTest, MoveBufferRotatesPointersBetweenTheTwoIndexes) {
  Fixture f(10, 4);
  std::vector<std::uint8_t*> p;
  for (int i = 0; i < 5; ++i) p.push_back(f.ds().Buffers(i));
  // Buffer 1 is taken out, buffers 2 and 3 move down by one, and the one taken out goes in at 3.
  // Swapping the arguments undoes it exactly.
  f.ds().MoveBuffer(1, 3);
  EXPECT_EQ(f.ds().Buffers(0), p[0]);
  EXPECT_EQ(f.ds().Buffers(1), p[2]);
  EXPECT_EQ(f.ds().Buffers(2), p[3]);
  EXPECT_EQ(f.ds().Buffers(3), p[1]);
  f.ds().MoveBuffer(3, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.ds().Buffers(i), p[i]);
}

TEST(DataSetWindowTest, MoveByReadsOnlyTheRecordsThatEnterTheWindow) {
  Fixture f(100, 5);
  f.ds().MoveBy(4);  // to the window's last row: no fetch
  f.table.reads = 0;
  f.ds().MoveBy(1);
  EXPECT_EQ(f.table.reads, 1);
  f.table.reads = 0;
  // The window's last row is active, so ten more records must enter. The walk is 1 + 4 + 1 + 10,
  // which is record 16.
  f.ds().MoveBy(10);
  EXPECT_EQ(f.table.reads, 10);
  EXPECT_EQ(f.ActiveId(), 16);
}

TEST(DataSetWindowTest, FiveRowLinkGrowsOneRowWindowWithFollowingThenPrecedingRecords) {
  Fixture f(10, 1);
  f.ds().MoveBy(8);  // record 9, window [9]
  ASSERT_EQ(f.WindowIds(), (std::vector<int>{9}));
  RecordingLink grid;
  grid.SetBufferCount(5);
  grid.SetDataSource(&f.table);
  // Following records first (only 10), then preceding ones (8, 7, 6).
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{6, 7, 8, 9, 10}));
  EXPECT_EQ(f.ds().ActiveRecord(), 3);
  EXPECT_EQ(f.ActiveId(), 9);
  EXPECT_EQ(f.link.FirstRecord(), 3);  // shifted by the three preceding records
  // A link counts its active row from its own first row: window row 3 less first row 3 is 0. The
  // grid starts at row 0 and so reports 3.
  EXPECT_EQ(f.link.ActiveRecord(), 0);
  EXPECT_EQ(grid.FirstRecord(), 0);
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(grid.RecordCount(), 5);
}

TEST(DataSetWindowTest, GrowingBufferCountOfAttachedLinkRefitsWindow) {
  Fixture f(10, 1);
  f.ds().MoveBy(8);
  f.link.SetBufferCount(5);
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{6, 7, 8, 9, 10}));
  EXPECT_EQ(f.link.FirstRecord(), 0);
  EXPECT_EQ(f.link.ActiveRecord(), 3);
  // When the window shrinks, the active record must stay in it and inside the link's rows. Which
  // neighbour remains beside it is left open here.
  f.link.SetBufferCount(2);
  EXPECT_EQ(f.ds().WindowSize(), 2);
  EXPECT_EQ(f.ActiveId(), 9);
  EXPECT_LE(f.link.FirstRecord(), f.ds().ActiveRecord());
  EXPECT_EQ(f.WindowIds()[static_cast<std::size_t>(f.ds().ActiveRecord())], 9);
}

TEST(DataSetWindowTest, DetachingALinkKeepsTheWindowSizeDestroyingOneRefitsIt) {
  Fixture f(10, 1);
  RecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&f.table);
  EXPECT_EQ(f.ds().WindowSize(), 4);
  grid.SetDataSource(nullptr);
  EXPECT_EQ(f.table.DataLinks().size(), 1u);
  // Detaching leaves the four buffers allocated, although the remaining link needs one.
  EXPECT_EQ(f.ds().WindowSize(), 4);
  f.ds().MoveBy(5);  // the chain no longer holds the detached link
  EXPECT_EQ(f.ActiveId(), 6);
  {
    RecordingLink three;
    three.SetBufferCount(3);
    three.SetDataSource(&f.table);
    // Attaching does refit: the links now ask for 1 and 3 rows, so the larger count, 3, replaces
    // the 4 left by the grid.
    EXPECT_EQ(f.ds().WindowSize(), 3);
  }
  // Destruction sets the link's buffer count to 0, which refits the window to the others.
  EXPECT_EQ(f.ds().WindowSize(), 1);
  EXPECT_EQ(f.ActiveId(), 6);
}

// Shrinking the window keeps the rows from the lowest first row of the links; rows beyond
// the records the window held are not records and must not be counted.
TEST(DataSetWindowTest, ShrinkingAWindowLargerThanTheTableKeepsOnlyRecords) {
  Fixture f(4, 2);
  RecordingLink wide;
  wide.SetBufferCount(6);
  wide.SetDataSource(&f.table);
  // Record 4 becomes active in row 3, with rows 4 and 5 of the window empty. The two-row link then
  // covers rows 2 and 3.
  f.ds().Last();
  ASSERT_EQ(f.ds().WindowSize(), 6);
  ASSERT_EQ(f.link.FirstRecord(), 2);
  wide.SetDataSource(nullptr);  // the window keeps its six buffers
  f.link.SetBufferCount(3);
  EXPECT_EQ(f.ds().WindowSize(), 3);
  // Rows from 2 on hold records 3 and 4. Nothing follows record 4, so the third row is filled with
  // record 2 from in front.
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(f.ActiveId(), 4);
  EXPECT_EQ(f.link.FirstRecord(), 0);
  EXPECT_EQ(f.link.ActiveRecord(), 2);
}

TEST(DataSetWindowTest, WindowOperationsOnAClosedDataSetAreHarmless) {
  Fixture f(3, 2);
  f.ds().Close();
  f.ds().Resync(true);
  EXPECT_EQ(f.ds().WindowCount(), 0);
  f.ds().Resync(false);
  f.ds().SyncCursor();
  f.ds().MoveBuffer(0, 3);
  EXPECT_FALSE(f.ds().FetchNext());
  EXPECT_EQ(f.ds().ActiveBuffer(), nullptr);
  EXPECT_EQ(f.ds().FieldByName("name")->GetAsText(), "");
  // With no active buffer there is nowhere to store the text: reading gives an empty string and
  // writing is ignored, without an exception.
  f.ds().FieldByName("name")->SetAsText("nowhere");
  EXPECT_EQ(f.ds().WindowCount(), 0);
}

TEST(DataSetWindowTest, FirstLinkOnEmptyTableLeavesWindowEmpty) {
  Fixture f(0);
  EXPECT_EQ(f.ds().WindowCount(), 0);
  // An empty table still opens into browse state; the window just has no rows.
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsBrowse);
}

TEST(DataSetWindowTest, LastFillsWindowBackwardsAndSetsEof) {
  Fixture f(10, 4);
  EXPECT_TRUE(f.ds().Last());
  // The last record fills the bottom row and the three before it go above, so no row is left empty
  // after the end.
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{7, 8, 9, 10}));
  EXPECT_EQ(f.ActiveId(), 10);
  EXPECT_TRUE(f.ds().Eof());
  EXPECT_TRUE(f.ds().First());
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(f.ds().Bof());
}

// --- Navigation edge cases ---

TEST(DataSetNavigationTest, MoveByZeroSendsOnlyCheckBrowseMode) {
  Fixture f(5, 3);
  f.ds().Next();
  f.log.clear();
  // The check still runs because it is what ends a pending edit; after it there is no move to
  // report, hence no scroll notice.
  EXPECT_TRUE(f.ds().MoveBy(0));
  EXPECT_EQ(f.log, (Log{"teCheckBrowseMode"}));
  EXPECT_EQ(f.ActiveId(), 2);
}

TEST(DataSetNavigationTest, NextOnLastRecordSetsEofAndStillNotifies) {
  Fixture f(3, 3);
  f.ds().MoveBy(2);
  f.log.clear();
  // MoveBy(2) stopped on record 3 without passing it, so the end is found by this call. No row
  // moves, and the links get a scroll of 0.
  EXPECT_FALSE(f.ds().Next());
  EXPECT_TRUE(f.ds().Eof());
  EXPECT_EQ(f.log, (Log{"teCheckBrowseMode", "teDataSetChange", "teDataSetScroll(0)"}));
  EXPECT_EQ(f.ActiveId(), 3);
  f.log.clear();
  EXPECT_FALSE(f.ds().Next());  // toward an end already reached: nothing but the check
  EXPECT_EQ(f.log, (Log{"teCheckBrowseMode"}));
}

TEST(DataSetNavigationTest, PriorOnFirstRecordSetsBof) {
  Fixture f(3, 2);
  f.ds().Next();
  // Reaches record 1 and still returns true; the next call finds nothing before it and returns
  // false.
  EXPECT_TRUE(f.ds().Prior());
  EXPECT_FALSE(f.ds().Prior());
  EXPECT_TRUE(f.ds().Bof());
  EXPECT_EQ(f.ActiveId(), 1);
}

TEST(DataSetNavigationTest, ScrollInfoTellsLinksHowFarRowsMoved) {
  Fixture f(10, 3);
  RecordingLink one;  // a one-row link follows the active row
  one.SetDataSource(&f.table);
  f.ds().MoveBy(2);
  EXPECT_EQ(one.FirstRecord(), 2);
  // The active row stays at window row 2 while the records slide under it, so the one-row link
  // keeps first row 2 and now shows record 4.
  f.ds().MoveBy(1);  // the window scrolls by one
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(one.FirstRecord(), 2);
  EXPECT_EQ(f.link.FirstRecord(), 0);
  EXPECT_EQ(f.link.ActiveRecord(), 2);
}

TEST(DataSetNavigationTest, RefreshShowsChangesMadeBehindTheDataSetsBack) {
  Fixture f(5, 3);
  f.ds().Next();
  std::vector<std::uint8_t>& image = f.table.Record(2);
  // Writes into the table's stored record, where the id's four bytes start at offset 1. The window
  // still holds its own copy until Refresh reads the record again.
  PutIntSlot(std::span<std::uint8_t>(image).subspan(1, 4), 42);
  f.ds().Refresh();
  EXPECT_EQ(f.ActiveId(), 42);
  EXPECT_EQ(f.ds().ActiveRecord(), 1);
}

// --- Editing edge cases ---

TEST(DataSetEditTest, PostUnmodifiedFiresNeitherBeforeNorAfterPost) {
  Fixture f(3);
  int fired = 0;
  f.ds().BeforePost = [&](TKsDataSet&, bool&) { ++fired; };
  f.ds().AfterPost = [&](TKsDataSet&) { ++fired; };
  f.ds().Edit();
  EXPECT_TRUE(f.ds().Post());
  // Nothing was changed, so Post leaves the edit without asking or telling the handlers.
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsBrowse);
}

TEST(DataSetEditTest, RefusedBeforePostKeepsStateAndShowsFieldBufferAgain) {
  Fixture f(3);
  f.ds().Edit();
  f.ds().FieldByName("name")->SetAsText("typed");
  // A control scribbled over the active buffer only.
  TKsField* name = f.ds().FieldByName("name");
  // This goes past the field, so "typed" can come back only from the separate copy of the field
  // values, which the refused Post shows again.
  std::memcpy(f.ds().ActiveBuffer() + name->Offset(), "\x03xyz", 4);
  f.ds().BeforePost = [](TKsDataSet&, bool& ok) { ok = false; };
  EXPECT_FALSE(f.ds().Post());
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsEdit);
  EXPECT_EQ(name->GetAsText(), "typed");
  EXPECT_EQ(f.table.IdOfRecord(1), 1);
}

TEST(DataSetEditTest, RefusedBeforeInsertStillSavesInsertOrigin) {
  Fixture f(5);
  f.ds().MoveBy(2);
  f.ds().BeforeInsert = [](TKsDataSet&, bool& ok) { ok = false; };
  f.ds().Insert();
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsBrowse);
  // MoveBy(2) from record 1 leads to record 3, and that position is kept although the handler
  // refused the insert.
  EXPECT_EQ(f.table.InsertOrigin(), 3);
}

TEST(DataSetEditTest, DeleteOnEmptyWindowRaises) {
  Fixture f(0);
  // The empty window is an error, not a quiet false, and it leaves the state as it was.
  EXPECT_EQ(MessageOf([&] { f.ds().Delete(); }),
            "Cannot perform this operation on an empty dataset");
  EXPECT_EQ(MessageOf([&] { f.ds().Restore(); }),
            "Cannot perform this operation on an empty dataset");
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsBrowse);
}

TEST(DataSetEditTest, DeleteWhileInsertingCancelsTheInsert) {
  Fixture f(5, 3);
  int events = 0;
  f.ds().BeforeDelete = [&](TKsDataSet&, bool&) { ++events; };
  f.ds().AfterDelete = [&](TKsDataSet&) { ++events; };
  f.ds().Next();
  f.ds().Insert();
  // The blank row pushes record 3 out of the window, so the count stays at 3.
  EXPECT_EQ(f.ds().WindowCount(), 3);
  EXPECT_TRUE(f.ds().Delete());
  EXPECT_EQ(events, 0);
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsBrowse);
  // The blank row was never written, so dropping it leaves the five records alone, fires no delete
  // event and makes record 2 active again.
  EXPECT_EQ(f.table.Count(), 5);
  EXPECT_EQ(f.ActiveId(), 2);
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{1, 2, 3}));
}

TEST(DataSetEditTest, DeleteMarksRecordAndKeepsItInTheWindow) {
  Fixture f(4, 4);
  f.ds().Next();
  EXPECT_TRUE(f.ds().Delete());
  // Deleting sets a mark on the stored record and in its window row but does not take the record
  // out, which is why Restore can bring it back.
  EXPECT_TRUE(f.table.RecordDeleted(2));
  EXPECT_TRUE(f.ds().IsDeleted());
  EXPECT_TRUE(f.ds().IsDeletedAt(1));
  EXPECT_FALSE(f.ds().IsDeletedAt(0));
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(f.ds().Restore());
  EXPECT_FALSE(f.table.RecordDeleted(2));
  EXPECT_FALSE(f.ds().IsDeleted());
}

TEST(DataSetEditTest, IsDeletedAtIsFalseOutsideTheBuffers) {
  Fixture f(4, 2);
  // With two rows the valid indexes are 0 to 2, where 2 is the scratch buffer; 3 and -1 lie
  // outside. After Close there are no buffers at all.
  f.ds().SetDeletedAt(2, true);  // the scratch buffer counts
  EXPECT_TRUE(f.ds().IsDeletedAt(2));
  EXPECT_FALSE(f.ds().IsDeletedAt(3));
  EXPECT_FALSE(f.ds().IsDeletedAt(-1));
  f.ds().Close();
  EXPECT_FALSE(f.ds().IsDeletedAt(0));
}

TEST(DataSetEditTest, EditOnEmptyTableStartsInsertWithBeforeInsert) {
  Fixture f(0);
  Log events;
  f.ds().BeforeEdit = [&](TKsDataSet&, bool&) { events.push_back("BeforeEdit"); };
  f.ds().BeforeInsert = [&](TKsDataSet&, bool&) { events.push_back("BeforeInsert"); };
  f.ds().Edit();
  // With no record to edit, the insert handler is asked and BeforeEdit is not.
  EXPECT_EQ(events, (Log{"BeforeInsert"}));
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsInsert);
  // The id makes the new record recognisable, and the change makes the row modified so that Post
  // writes it.
  f.ds().FieldByName("id")->SetAsText("7");
  EXPECT_TRUE(f.ds().Post());
  EXPECT_EQ(f.table.Count(), 1);
  EXPECT_EQ(f.table.IdOfRecord(1), 7);
  EXPECT_EQ(f.ActiveId(), 7);
}

TEST(DataSetEditTest, AppendRebuildsWindowAtTheEndAndPostWritesANewRecord) {
  Fixture f(10, 4);
  f.ds().Append();
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsInsert);
  EXPECT_EQ(f.ds().WindowCount(), 4);
  // The blank row takes the bottom of the four-row window, and the last records of the table fill
  // the rows above it.
  EXPECT_EQ(f.ds().ActiveRecord(), 3);
  EXPECT_EQ(f.ds().PositionFlagOf(f.ds().ActiveBuffer()), 2);
  EXPECT_EQ(f.ds().FieldByName("name")->GetAsText(), "");
  f.ds().FieldByName("id")->SetAsText("11");
  f.ds().FieldByName("name")->SetAsText("new");
  EXPECT_TRUE(f.ds().Post());
  EXPECT_EQ(f.table.Count(), 11);
  // The written record takes the blank row's place at the bottom, below records 8, 9 and 10.
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{8, 9, 10, 11}));
  EXPECT_EQ(f.ActiveId(), 11);
  EXPECT_EQ(f.ds().FieldByName("name")->GetAsText(), "new");
}

TEST(DataSetEditTest, InsertPlacesBlankRowAtActivePositionAndCancelRemovesIt) {
  Fixture f(10, 4);
  f.ds().MoveBy(2);
  f.ds().Insert();
  EXPECT_EQ(f.ds().ActiveRecord(), 2);
  EXPECT_EQ(f.ds().WindowCount(), 4);
  EXPECT_EQ(f.ActiveId(), 0);
  // The window is now 1, 2, blank, 3. Record 4 was pushed out and is back after Cancel.
  EXPECT_EQ(MemoryTable::IdOfBuffer(f.ds(), f.ds().Buffers(3)), 3);
  f.ds().Cancel();
  EXPECT_EQ(f.WindowIds(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(f.ActiveId(), 3);
}

TEST(DataSetEditTest, EditPostWritesTheRecord) {
  Fixture f(3, 3);
  f.ds().Next();
  f.ds().Edit();
  f.ds().FieldByName("name")->SetAsText("second");
  EXPECT_TRUE(f.ds().Post());
  f.ds().First();
  f.ds().Next();
  EXPECT_EQ(f.ds().FieldByName("name")->GetAsText(), "second");
  // The count is unchanged: posting an edit overwrites the record and adds none.
  EXPECT_EQ(f.table.Count(), 3);
}

// The window's invariants hold after every step of a walk that scrolls, edits, inserts at
// both ends, deletes and resizes the window, on tables of 0, 1 and 12 records.
TEST(DataSetWindowTest, EveryStepOfAWalkKeepsTheWindowInvariants) {
  for (const int records : {0, 1, 12}) {
    // A new fixture for each table size; the steps below refer to it, so their list is built again
    // inside the loop.
    Fixture f(records, 4);
    TKsDataSet& ds = f.ds();
    // The steps run in this order on one data set, and each starts from the state the one before
    // left: the first Post, for example, needs the Edit above it.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"open", [] {}},
        {"Next", [&] { ds.Next(); }},
        {"MoveBy 6", [&] { ds.MoveBy(6); }},
        {"Last", [&] { ds.Last(); }},
        {"Next at the end", [&] { ds.Next(); }},
        {"MoveBy -3", [&] { ds.MoveBy(-3); }},
        {"Edit", [&] { ds.Edit(); }},
        {"Post",
         [&] {
           // On the empty table the Edit step began an insert, so this post writes the table's
           // first record and the later steps have one to work on.
           ds.FieldByName("name")->SetAsText("x");
           ds.Post();
         }},
        {"Insert", [&] { ds.Insert(); }},
        {"Cancel", [&] { ds.Cancel(); }},
        {"Append", [&] { ds.Append(); }},
        {"Post the appended row",
         [&] {
           // Sets a field so that the post really writes. The later post of the inserted row sets
           // none and so follows the unmodified path.
           ds.FieldByName("name")->SetAsText("new");
           ds.Post();
         }},
        {"First", [&] { ds.First(); }},
        {"Prior at the start", [&] { ds.Prior(); }},
        {"Insert at the start", [&] { ds.Insert(); }},
        {"Post the inserted row", [&] { ds.Post(); }},
        {"Delete", [&] { ds.Delete(); }},
        {"two-row window", [&] { f.link.SetBufferCount(2); }},
        {"Refresh", [&] { ds.Refresh(); }},
        {"seven-row window", [&] { f.link.SetBufferCount(7); }},
        {"Close", [&] { ds.Close(); }},
    };
    for (const auto& [name, step] : steps) {
      try {
        step();
      } catch (const EKestrelError&) {
        // Refused on this table (nothing to delete, say): the window must still be whole.
      }
      // Checked after refused steps as well. The result lists what is wrong, and EXPECT lets the
      // walk go on, so one run shows every step that breaks the window.
      const std::vector<std::string> problems = ds.CheckInvariants();
      EXPECT_TRUE(problems.empty())
          << records << " records, " << name << ": " << ::testing::PrintToString(problems);
    }
  }
}

TEST(DataSetEditTest, PostWhoseWriteFailsReturnsFalseAndShowsTableRecord) {
  Fixture f(3, 3);
  bool afterPost = false;
  f.ds().AfterPost = [&](TKsDataSet&) { afterPost = true; };
  f.ds().Edit();
  f.ds().FieldByName("name")->SetAsText("lost");
  f.table.writesSucceed = false;
  // A failed write differs from a refused BeforePost: the edit ends, AfterPost still fires and the
  // typed text is lost, with the table's own "r1" shown in its place. The false result is the sign
  // of the failure.
  EXPECT_FALSE(f.ds().Post());
  EXPECT_TRUE(afterPost);
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(f.ds().FieldByName("name")->GetAsText(), "r1");
}

TEST(DataSetEditTest, MisuseRaisesNumberedMessages) {
  Fixture f(3);
  // The data set is open but in browse state, so there is no edit to update.
  EXPECT_EQ(MessageOf([&] { f.ds().UpdateRecord(); }), "Dataset not in edit or insert mode");
  f.ds().Close();
  EXPECT_EQ(MessageOf([&] { f.ds().CheckBrowseMode(); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(MessageOf([&] { f.ds().Delete(); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(MessageOf([&] { f.ds().Restore(); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(MessageOf([&] { f.ds().GetRecordCount(); }),
            "Cannot perform this operation on a closed dataset");
  // On a closed data set this check gives the read-only message, not the closed one that the calls
  // above give.
  EXPECT_EQ(MessageOf([&] { f.ds().CheckCanModify(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(f.ds().State(), TKsDataSetState::tsInactive);
}

// --- Disabled controls ---

TEST(DataSetControlsTest, NestedDisableControlsHoldsBackUntilTheLastEnable) {
  Fixture f(5, 2);
  f.ds().DisableControls();
  f.ds().DisableControls();
  f.ds().Next();
  f.ds().Edit();
  f.ds().EnableControls();
  // The first EnableControls lowers the count from 2 to 1, so the notices are still held back.
  EXPECT_TRUE(f.log.empty());
  f.ds().EnableControls();
  // The scroll from Next and the change to edit state arrive as one state notice and one data
  // notice; the separate steps are not replayed.
  EXPECT_EQ(f.log, (Log{"teUpdateState", "teDataSetChange"}));
  f.log.clear();
  f.ds().EnableControls();  // unbalanced: nothing
  EXPECT_TRUE(f.log.empty());
}

TEST(DataSetControlsTest, EnableAfterCloseSendsOnlyUpdateState) {
  Fixture f(5, 2);
  f.ds().DisableControls();
  f.ds().Close();
  f.ds().EnableControls();
  // The state changed while controls were disabled, so the links are told that; a closed data set
  // has no rows to redraw, so no teDataSetChange follows.
  EXPECT_EQ(f.log, (Log{"teUpdateState"}));
}

TEST(DataSetControlsTest, HeldBackLayoutChangeIsSentOnEnable) {
  Fixture f(5, 2);
  f.ds().DisableControls();
  f.ds().FieldByName("name")->SetDisplayWidth(20);
  f.ds().EnableControls();
  // The state did not change in between, so the remembered layout change is the one notice sent.
  EXPECT_EQ(f.log, (Log{"teLayoutChange"}));
}

}  // namespace
}  // namespace payquill
