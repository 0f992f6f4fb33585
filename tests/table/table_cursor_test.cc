// The data source's table operations of the table component on a real table: navigation
// and its end flags, writes under locks held by another program (the lock-failed rule),
// the while condition around inserts and posts, and memo text.
#include <gtest/gtest.h>

#include <functional>

#include "engine/field_slot.h"
#include "engine/navigation.h"
#include "table/ks_dbf_fixture.h"

namespace payquill {
namespace {

using testing::HelperProcess;

// Exercises the data source operations of TKsDbf on a real table file, checking position, end
// flags, field values and error codes after each step. OpenPeople gives the tests a small table
// with the cursor on record 1, and where locks or stored data matter, a HelperProcess opens the
// same file to hold a lock or read back what was written. The error code and the while condition
// are reached through free functions, not through the table object, so some tests reset the code
// before checking it. Helper locks must be taken before the write under test and released before
// the next case.
class TableCursorTest : public testing::KsDbfTest {
 protected:
  // Opens <scratch>/people.DBF (id N 6, name C 12, note M) with `records` records
  // id = 1..records, name "p<id>".
  void OpenPeople(TKsDbf& table, int records) {
    table.SetName("People");
    // The order fixes the numbers passed to FieldAddress: id is 1, name 2 and note 3.
    table.SetDbfFields({"id, N, 6, 0", "name, C, 12, 0", "note, M, 10, 0"});
    table.SetDbfFileName(Path("people"));
    table.SetActive(true);
    // A gtest ASSERT returns from the enclosing function only, so this helper must stay void, and
    // a failure here does not by itself end the calling test.
    ASSERT_TRUE(table.Active()) << ErrorMsg();
    for (int i = 1; i <= records; ++i) AppendPerson(table, i);
    // Appending leaves the cursor away from the start, and the tests count their steps from record
    // 1.
    if (records > 0) table.TableFirst();
  }
  static void AppendPerson(TKsDbf& table, int id) {
    // The buffer may still hold the previous person; clearing it keeps old values, such as a memo
    // block, out of the new record.
    table.ClearFields();
    PutIntSlot(table.FieldAddress(1), id);
    table.SetCField("name", "p" + std::to_string(id));
    ASSERT_TRUE(table.ALock());
    table.Append();
    table.UnLock();
  }
  static int CurrentId(TKsDbf& table) { return GetIntSlot(table.FieldAddress(1)); }
  static std::int32_t Where(TKsDbf& table) {
    std::int32_t r = 0;
    // The status result (0 on a record, 1 beginning, 2 end) is dropped here; tests that need it
    // call GetBookmark themselves.
    table.GetBookmark(r);
    return r;
  }
  std::string PeopleFile() const { return Path("people.DBF"); }
};

TEST_F(TableCursorTest, NextOnTheLastRecordMovesPastItThenStays) {
  TKsDbf t;
  OpenPeople(t, 3);
  std::int32_t r = 0;
  EXPECT_EQ(t.GetBookmark(r), 0);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(t.TableNext());
  EXPECT_TRUE(t.TableNext());
  EXPECT_EQ(CurrentId(t), 3);
  // With three records, the third step leaves record 3 for position 4, the count plus one, and
  // reports false.
  EXPECT_FALSE(t.TableNext());
  EXPECT_EQ(t.GetBookmark(r), 2);
  EXPECT_EQ(r, 4);
  EXPECT_FALSE(t.TableNext());
  EXPECT_EQ(Where(t), 4);
  EXPECT_EQ(ErrorCode(), 0);  // no second step past the end was tried
}

TEST_F(TableCursorTest, PriorOnTheFirstRecordSetsTheBeginningFlag) {
  TKsDbf t;
  OpenPeople(t, 3);
  t.TableLast();
  EXPECT_EQ(CurrentId(t), 3);
  EXPECT_TRUE(t.TablePrior());
  EXPECT_TRUE(t.TablePrior());
  // Two steps went from 3 to 1; the third has nowhere to go, so it stays on 1 and turns the
  // beginning flag on.
  EXPECT_FALSE(t.TablePrior());
  std::int32_t r = 0;
  EXPECT_EQ(t.GetBookmark(r), 1);
  EXPECT_EQ(r, 1);
  EXPECT_FALSE(t.TablePrior());
  // The beginning flag does not block a forward move: 1 + 2 gives record 3.
  EXPECT_TRUE(t.TableMoveBy(2));
  EXPECT_EQ(CurrentId(t), 3);
}

TEST_F(TableCursorTest, RefreshOnAnEmptyTableReturnsFalseWithoutMoving) {
  TKsDbf t;
  OpenPeople(t, 0);
  // Clears any code left from opening, so the 0 checked below speaks for TableRefresh alone.
  SetErrorCode(0);
  EXPECT_FALSE(t.TableRefresh());
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(t.GetRecordCount(), 0);
}

TEST_F(TableCursorTest, RefreshReadsWhatAnotherProgramWrote) {
  TKsDbf t;
  OpenPeople(t, 2);
  PutIntSlot(t.FieldAddress(1), 99);  // an unwritten change of the field buffer
  EXPECT_TRUE(t.TableRefresh());
  EXPECT_EQ(CurrentId(t), 1);
}

TEST_F(TableCursorTest, BookmarksReachRecordsAndNeverReport) {
  TKsDbf t;
  OpenPeople(t, 3);
  std::int32_t b = 2;
  EXPECT_EQ(t.SetToBookmark(b), 0);
  EXPECT_EQ(CurrentId(t), 2);
  SetReportImmediately(true);  // a report here would end the test program
  b = 9;
  EXPECT_NE(t.SetToBookmark(b), 0);
  // The check above is an EXPECT, not an ASSERT, so this reset runs even when it fails.
  SetReportImmediately(false);
  EXPECT_EQ(t.GetBookmarkSize(), 4);
}

TEST_F(TableCursorTest, GetMemoOfBlockZeroGivesNoLines) {
  TKsDbf t;
  OpenPeople(t, 1);
  // Starts non-empty so that the check proves GetMemo clears the list rather than leaving it
  // alone.
  std::vector<std::string> lines = {"old"};
  t.GetMemo(0, lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(TableCursorTest, MemoLinesAreStoredWithoutAFinalLineBreakAndReadBack) {
  TKsDbf t;
  OpenPeople(t, 2);
  t.GetMField("note", {"first line", "", "third"});
  const std::int32_t block = GetIntSlot(t.FieldAddress(3));
  EXPECT_GT(block, 0);
  std::vector<std::string> lines;
  t.GetMemo(block, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "", "third"}));
  // GetMField put the block number in the field buffer only; the post stores it in the record,
  // where the helper can find it.
  ASSERT_TRUE(t.TablePost());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + PeopleFile()), "ok 1 0");
  // The helper joins lines with "|", so the empty middle line shows as two bars in a row.
  EXPECT_EQ(other.Ask("read 1 note"), "ok first line||third");
  EXPECT_EQ(other.Ask("read 2 note"), "ok ");
  // No lines give an empty text.
  t.GetMField("note", {});
  t.GetMemo(GetIntSlot(t.FieldAddress(3)), lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(TableCursorTest, GetMFieldOnAFieldThatIsNotAMemoRecords220AndStoresNothing) {
  TKsDbf t;
  OpenPeople(t, 1);
  SetErrorCode(0);
  t.GetMField("name", {"x"});
  EXPECT_EQ(ErrorCode(), 220);
  // The slot keeps its full width of 12: two characters and ten blanks.
  EXPECT_EQ(t.GetCField("name"), "p1" + std::string(10, ' '));
}

// --- Writes and the lock-failed rule ---

struct LockCase {
  const char* tag;
  std::function<bool(TKsDbf&)> write;
  // Returns a reference so that a test can install a handler on the table and remove it again.
  std::function<TKsLockFailedEvent&(TKsDbf&)> event;
  const char* helperLock;  // what the other program holds
};

// The event lambdas spell out their return type because a deduced one would drop the reference.
// Post, delete and restore are blocked by a lock on record 1, insert by the append lock.
const LockCase kLockCases[] = {
    {"_Post", [](TKsDbf& t) { return t.TablePost(); },
     [](TKsDbf& t) -> TKsLockFailedEvent& { return t.OnRLockFailedOnPost; }, "rlock 1"},
    {"_Delete", [](TKsDbf& t) { return t.TableDelete(); },
     [](TKsDbf& t) -> TKsLockFailedEvent& { return t.OnRLockFailedOnDelete; }, "rlock 1"},
    {"_Restore", [](TKsDbf& t) { return t.TableRestore(); },
     [](TKsDbf& t) -> TKsLockFailedEvent& { return t.OnRLockFailedOnRestore; }, "rlock 1"},
    {"_Insert", [](TKsDbf& t) { return t.TableInsert(); },
     [](TKsDbf& t) -> TKsLockFailedEvent& { return t.OnALockFailedOnInsert; }, "alock"},
};

TEST_F(TableCursorTest, WriteWhileAnotherProgramHoldsTheLockWarnsAndFailsWithoutHandler) {
  TKsDbf t;
  OpenPeople(t, 2);
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + PeopleFile()), "ok 1 0");
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.tag);
    ASSERT_EQ(other.Ask(c.helperLock), "ok 1");
    // Record 1 is the one the helper locks, and going there again replaces the buffer changed by
    // the previous case.
    std::int32_t first = 1;
    t.SetToBookmark(first);
    t.SetCField("name", "changed");
    warnings.clear();
    EXPECT_FALSE(c.write(t));
    EXPECT_EQ(warnings, std::vector<std::string>{std::string("Lock failed [") + c.tag + "]"});
    EXPECT_EQ(other.Ask("unlock"), "ok 1");
  }
  // Nothing was written.
  EXPECT_EQ(other.Ask("count"), "ok 2");
  EXPECT_EQ(other.Ask("read 1 name"), "ok p1          ");
  EXPECT_EQ(other.Ask("deleted 1"), "ok 0");
}

TEST_F(TableCursorTest, HandlerDecidesTheResultAndNothingIsWritten) {
  TKsDbf t;
  OpenPeople(t, 2);
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + PeopleFile()), "ok 1 0");
  for (const LockCase& c : kLockCases) {
    for (const bool answer : {true, false}) {
      SCOPED_TRACE(std::string(c.tag) + (answer ? " resolved" : " unresolved"));
      ASSERT_EQ(other.Ask(c.helperLock), "ok 1");
      int calls = 0;
      // The handler captures locals of this loop pass by reference, so it must be removed before
      // the pass ends, as the table outlives them.
      c.event(t) = [&](VAdEVor& sender, bool& resolved) {
        ++calls;
        EXPECT_EQ(&sender, &t);
        EXPECT_TRUE(resolved);  // starts true
        if (!answer) resolved = false;
      };
      std::int32_t first = 1;
      t.SetToBookmark(first);
      t.SetCField("name", "changed");
      warnings.clear();
      // The write returns the handler's answer: true when resolved is left alone, even though no
      // data reached the file.
      EXPECT_EQ(c.write(t), answer);
      EXPECT_EQ(calls, 1);
      EXPECT_TRUE(warnings.empty());
      EXPECT_EQ(other.Ask("unlock"), "ok 1");
      c.event(t) = nullptr;
    }
  }
  EXPECT_EQ(other.Ask("count"), "ok 2");
  EXPECT_EQ(other.Ask("read 1 name"), "ok p1          ");
  EXPECT_EQ(other.Ask("deleted 1"), "ok 0");
}

TEST_F(TableCursorTest, SuccessfulWritesReleaseEveryLockAndAreSeenByAnotherProgram) {
  TKsDbf t;
  OpenPeople(t, 2);
  ASSERT_TRUE(t.RLock());  // the application's own lock goes too
  t.SetCField("name", "edited");
  ASSERT_TRUE(t.TablePost());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + PeopleFile()), "ok 1 0");
  // The helper can get this lock only if the post released both its own lock and the one taken by
  // RLock above.
  EXPECT_EQ(other.Ask("rlock 1"), "ok 1");
  EXPECT_EQ(other.Ask("read 1 name"), "ok edited      ");
  // Frees record 1 again, which TableDelete and TableRestore need to lock.
  EXPECT_EQ(other.Ask("unlock"), "ok 1");
  ASSERT_TRUE(t.TableDelete());
  EXPECT_EQ(other.Ask("deleted 1"), "ok 1");
  ASSERT_TRUE(t.TableRestore());
  EXPECT_EQ(other.Ask("deleted 1"), "ok 0");
  t.ClearFields();
  PutIntSlot(t.FieldAddress(1), 7);
  ASSERT_TRUE(t.TableInsert());
  EXPECT_EQ(Where(t), 3);
  EXPECT_EQ(other.Ask("alock"), "ok 1");
  EXPECT_EQ(other.Ask("count"), "ok 3");
  EXPECT_EQ(other.Ask("read 3 id"), "ok 7");
}

TEST_F(TableCursorTest, DeletedRecordsAreSkippedWhenHidden) {
  TKsDbf t;
  OpenPeople(t, 3);
  t.TableNext();
  ASSERT_TRUE(t.TableDelete());
  EXPECT_TRUE(t.IsRecordDeleted());
  t.HideDeletedRecs = true;
  t.TableFirst();
  EXPECT_TRUE(t.TableNext());
  // Record 2 is deleted and hidden, so one step from record 1 lands on 3.
  EXPECT_EQ(CurrentId(t), 3);
  t.HideDeletedRecs = false;
  EXPECT_TRUE(t.TablePrior());
  EXPECT_EQ(CurrentId(t), 2);
  ASSERT_TRUE(t.TableRestore());
  EXPECT_FALSE(t.IsRecordDeleted());
}

// --- The while condition ---

TEST_F(TableCursorTest, FirstAndLastStayInsideTheWhileRun) {
  TKsDbf t;
  OpenPeople(t, 6);
  std::int32_t b = 3;
  t.SetToBookmark(b);
  // Records 2 to 4 satisfy the condition, so first and last mean 2 and 4, not 1 and 6.
  Set_While_To("ID >= 2 .AND. ID <= 4");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  t.TableFirst();
  EXPECT_EQ(CurrentId(t), 2);
  t.TableLast();
  EXPECT_EQ(CurrentId(t), 4);
}

TEST_F(TableCursorTest, InsertOutsideTheWhileConditionReturnsToWhereTheInsertBegan) {
  TKsDbf t;
  OpenPeople(t, 4);
  std::int32_t b = 2;
  t.SetToBookmark(b);
  Set_While_To("ID < 10");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // Sets the record to return to if the inserted one fails the condition.
  t.InsertOriginRef() = 2;
  t.ClearFields();
  PutIntSlot(t.FieldAddress(1), 50);
  // Id 50 fails ID < 10, yet the insert succeeds: the record stays in the table as number 5 and
  // only the cursor goes back to 2.
  ASSERT_TRUE(t.TableInsert());
  EXPECT_EQ(t.RecCount(), 5);
  EXPECT_EQ(Where(t), 2);
  EXPECT_EQ(CurrentId(t), 2);
  // One that satisfies it stays on the new record.
  t.ClearFields();
  PutIntSlot(t.FieldAddress(1), 5);
  ASSERT_TRUE(t.TableInsert());
  EXPECT_EQ(Where(t), 6);
}

TEST_F(TableCursorTest, PostThatLeavesTheWhileRunMovesToANeighbourOrDropsTheCondition) {
  TKsDbf t;
  OpenPeople(t, 4);
  std::int32_t b = 2;
  t.SetToBookmark(b);
  Set_While_To("ID <= 3");
  // Id 40 takes record 2 out of the run ID <= 3.
  PutIntSlot(t.FieldAddress(1), 40);
  ASSERT_TRUE(t.TablePost());
  EXPECT_EQ(Where(t), 1);  // the record before still satisfies it
  EXPECT_TRUE(IsWhileOn());
  // A run of one record: no neighbour satisfies it, the condition goes.
  b = 1;
  t.SetToBookmark(b);
  Set_While_To("ID = 1");
  // Record 1 now fails ID = 1, and record 2 holds 40 since the first post, so there is no
  // neighbour to move to.
  PutIntSlot(t.FieldAddress(1), 11);
  ASSERT_TRUE(t.TablePost());
  EXPECT_FALSE(IsWhileOn());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + PeopleFile()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 id"), "ok 11");
  EXPECT_EQ(other.Ask("read 2 id"), "ok 40");
}

}  // namespace
}  // namespace payquill
