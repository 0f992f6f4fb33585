/*
 * Runs the work-area calls against DBF files in the fixture's directory: choosing slots, opening
 * and closing tables, moving, locking and writing. Calls act on the current slot, so a test
 * selects a slot and opens a table before it moves or writes. Failures show in the shared error
 * code and message, which tests read right after the call. The fixture loads records through the
 * engine but reads stored bytes straight from the file, so the field buffer and the disk can be
 * checked apart.
 */
#include "engine/work_area.h"

#include <gtest/gtest.h>

#include "engine/date_text.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine_test_support.h"
#include "table_helpers.h"

namespace payquill {
namespace {

using testing::ReadFileBytes;

// Fixture with a table of five fields, one for each type used here. A stored record takes 1 + 5 +
// 8 + 5 + 8 + 1 = 28 bytes, the first being the delete mark; the expected strings and sizes in the
// tests depend on this layout.
class WorkAreaTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(testing::CreateTable(Path("people.DBF"), {{"NAME", 'C', 5, 0},
                                                          {"AMOUNT", 'N', 8, 2},
                                                          {"COUNT", 'N', 5, 0},
                                                          {"BORN", 'D', 8, 0},
                                                          {"OK", 'L', 1, 0}}));
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }
  // Appends n records NAME "r<i>", AMOUNT i * 1.5, COUNT i on an exclusive table.
  void Fill(int n) {
    // Exclusive use spares the loop the append lock. The table stays open afterwards, so tests can
    // move in it at once. A failed ASSERT in a helper leaves only the helper; the test itself goes
    // on.
    ASSERT_TRUE(USE("people exclusive"));
    for (int i = 1; i <= n; ++i) {
      ClearRecord();
      testing::SetC("NAME", "r" + std::to_string(i));
      testing::SetReal("AMOUNT", i * 1.5);
      testing::SetInt("COUNT", i);
      Append();
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    }
  }
  void DeleteRecords(std::initializer_list<int> records) {
    for (int r : records) {
      // DeleteRec acts on the current record, so each one is visited first. The table must be
      // exclusive, as after Fill, because no record lock is taken.
      GO(r);
      DeleteRec();
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    }
  }
  // Cuts record r, counted from 1, out of the file; the result starts with the delete mark. For
  // PEOPLE the header is 193 bytes and a record 28, so record 2 starts at 193 + 28 = 221. The
  // record must exist, as r is not checked.
  std::string StoredRecord(const std::string& file, int r) {
    const auto bytes = ReadFileBytes(Path(file));
    // Both lengths are stored low byte first.
    const std::size_t header = bytes[8] | (bytes[9] << 8);
    const std::size_t length = bytes[10] | (bytes[11] << 8);
    const std::size_t at = header + static_cast<std::size_t>(r - 1) * length;
    return std::string(bytes.begin() + at, bytes.begin() + at + length);
  }
};

TEST_F(WorkAreaTest, SelectAcceptsOneToThirtyThreeOnly) {
  EXPECT_TRUE(Select(33));
  EXPECT_EQ(CurrentWorkArea(), 33);
  // 0 is not in this list because it asks for a free slot. A refused number leaves slot 33
  // selected.
  for (int bad : {34, 35, 40, -1}) {
    // Cleared so that the 220 below can only come from this call.
    SetErrorCode(0);
    EXPECT_FALSE(Select(bad));
    EXPECT_EQ(ErrorCode(), 220);
    EXPECT_EQ(ErrorMsg(), "Invalid workarea selected = [Select(" + std::to_string(bad) + ")]");
    EXPECT_EQ(CurrentWorkArea(), 33);
  }
}

TEST_F(WorkAreaTest, SelectZeroTakesTheFirstEmptySlot) {
  Select(1);
  ASSERT_TRUE(USE("people"));
  EXPECT_TRUE(Select(0));
  EXPECT_EQ(CurrentWorkArea(), 2);
  for (int n = 2; n <= 33; ++n) {
    const std::string name = "t" + std::to_string(n);
    // Each slot gets its own table, since a file already open in another slot is refused. Once
    // slot 33 is filled, Select(0) has nothing left to offer.
    ASSERT_TRUE(testing::CreateTable(Path(name + ".DBF"), {{"A", 'C', 1, 0}}));
    Select(n);
    ASSERT_TRUE(USE(name)) << ErrorMsg();
  }
  SetErrorCode(0);
  EXPECT_FALSE(Select(0));
  EXPECT_EQ(ErrorMsg(), "No free workarea available [Select(0)]");
}

TEST_F(WorkAreaTest, UseFormsGiveFullPathAliasAndSharing) {
  ASSERT_TRUE(USE("people"));
  TWorkArea* area = CurrentArea();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->dbf.fileName, Path("people.DBF"));
  EXPECT_EQ(area->alias, "PEOPLE");
  EXPECT_FALSE(area->exclusive);
  // Surrounding blanks and lower-case keywords are accepted, and the alias is stored in upper
  // case. Reopening the same file in its own slot is no clash, because the old use ends first.
  ASSERT_TRUE(USE("  people exclusive alias chk  "));
  area = CurrentArea();
  EXPECT_EQ(area->alias, "CHK");
  EXPECT_TRUE(area->exclusive);
  EXPECT_EQ(area->dbf.fileName, Path("people.DBF"));
  // " EXCLUSIVE" followed by a name character is part of a name, not the keyword.
  ASSERT_TRUE(testing::CreateTable(Path("a exclusive_x.DBF"), {{"A", 'C', 1, 0}}));
  ASSERT_TRUE(USE("a exclusive_x"));
  EXPECT_FALSE(CurrentArea()->exclusive);
  EXPECT_EQ(CurrentArea()->dbf.fileName, Path("a exclusive_x.DBF"));
  // An empty command only closes.
  EXPECT_TRUE(USE(""));
  EXPECT_EQ(CurrentArea(), nullptr);
}

// UseFile takes a user's file name whole: option words and blanks in it are part of it.
TEST_F(WorkAreaTest, UseFileOpensTheNamedFileWhateverWordsItHolds) {
  for (const std::string name : {"data exclusive.DBF", "x alias y.DBF", " people .DBF",
                                 "it's \"q\" Müller EXCLUSIVE ALIAS B.DBF"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(testing::CreateTable(Path(name), {{"A", 'C', 1, 0}}));
    ASSERT_TRUE(UseFile(Path(name), {})) << ErrorMsg();
    EXPECT_EQ(CurrentArea()->dbf.fileName, Path(name));
    EXPECT_FALSE(CurrentArea()->exclusive);
    // The options travel beside the name instead of inside it, so sharing and alias can be set
    // without touching the file name.
    ASSERT_TRUE(UseFile(Path(name), {.exclusive = true, .alias = "chk"})) << ErrorMsg();
    EXPECT_EQ(CurrentArea()->dbf.fileName, Path(name));
    EXPECT_TRUE(CurrentArea()->exclusive);
    EXPECT_EQ(CurrentArea()->alias, "CHK");
  }
  // Without an alias: the base name; the default extension as for USE.
  ASSERT_TRUE(UseFile(Path("people"), {}));
  EXPECT_EQ(CurrentArea()->alias, "PEOPLE");
  EXPECT_EQ(CurrentArea()->dbf.fileName, Path("people.DBF"));
  // Taken whole, this names a file that does not exist, hence code 2; USE would read the same text
  // as PEOPLE opened exclusively. The failure also leaves the slot empty, although PEOPLE was open
  // in it.
  EXPECT_FALSE(UseFile(Path("people exclusive"), {}));
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(CurrentArea(), nullptr);
  // An empty name opens nothing and still counts as success.
  EXPECT_TRUE(UseFile("", {}));
}

TEST_F(WorkAreaTest, UseRefusesInMemoryTablesAndBadBuffers) {
  EXPECT_FALSE(USE("people linked list"));
  EXPECT_EQ(ErrorCode(), 1101);
  std::vector<std::uint8_t> small(5);
  EXPECT_FALSE(USE("people", small));
  EXPECT_EQ(ErrorCode(), 266);
  EXPECT_NE(ErrorMsg().find("Record Size=29, Buffer Size=5"), std::string::npos) << ErrorMsg();
  EXPECT_EQ(CurrentArea(), nullptr);
  // 29 is the smallest size accepted: one leading byte plus 6 + 6 + 4 + 11 + 1 for the fields. The
  // engine works directly in the caller's memory, so the vector must live as long as the table is
  // open.
  std::vector<std::uint8_t> exact(29);
  ASSERT_TRUE(USE("people", exact));
  EXPECT_EQ(FieldAddress(0).data(), exact.data());
  // A failed open still closes the table before it, which also ends the use of the local buffer.
  EXPECT_FALSE(USE("nosuchtable"));
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(CurrentArea(), nullptr);
}

TEST_F(WorkAreaTest, AliasAndFileClashes) {
  ASSERT_TRUE(testing::CreateTable(Path("other.DBF"), {{"A", 'C', 1, 0}}));
  Select(1);
  ASSERT_TRUE(USE("people alias chk"));
  Select(2);
  EXPECT_FALSE(USE("other alias chk"));
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "Alias name \"CHK\" already in use. [USE]");
  EXPECT_EQ(CurrentArea(), nullptr);
  // The clash goes by file, so a different alias does not get the same table into a second slot.
  EXPECT_FALSE(USE("people alias other"));
  EXPECT_EQ(ErrorCode(), 214);
  EXPECT_EQ(ErrorMsg(), "File: " + Path("people.DBF") + " is already in use. [USE]");
  // Neither refusal disturbed slot 1, and the lookup ignores case.
  EXPECT_EQ(FindAlias("chk"), 1);
}

TEST_F(WorkAreaTest, InUseCheckAndFieldInformation) {
  Select(5);
  // Without a table the call returns 0 and the message names the slot; dEOF and dBOF both answer
  // true.
  EXPECT_EQ(FieldCount(), 0);
  EXPECT_EQ(ErrorCode(), 215);
  EXPECT_EQ(ErrorMsg(), "No database in use [FieldCount()]  WorkArea = 5");
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  ASSERT_TRUE(USE("people"));
  EXPECT_EQ(FieldCount(), 5);
  EXPECT_EQ(RecSize(), 1 + 5 + 8 + 5 + 8 + 1);
  EXPECT_EQ(FieldNo("amount"), 2);
  // The four letters and six blanks make ten characters, and the text after them does not prevent
  // the match.
  EXPECT_EQ(FieldNo("born      xyz"), 4);
  EXPECT_EQ(FieldNo("nope"), 0);
  EXPECT_EQ(FieldType(4), 'D');
  EXPECT_EQ(FieldLen(4), 8);
  SetCenturyOn(true);
  // FieldLen follows the century setting for dates: 8 characters with a two-digit year, 10 with
  // four. The file keeps 8 either way.
  EXPECT_EQ(FieldLen(4), 10);
  EXPECT_EQ(FieldDec(2), 2);
  EXPECT_EQ(Field(5), "OK");
  EXPECT_EQ(FieldType(6), ' ');
  EXPECT_EQ(ErrorMsg(), "Invalid field number. [FieldType(6)]");
  // In the buffer a C field has one byte more than its width, and a date has 11 so that the
  // ten-character form fits. That is why the whole buffer is 29 bytes while RecSize is 28.
  EXPECT_EQ(FieldAddress(1).size(), 6u);  // C 5
  EXPECT_EQ(FieldAddress(2).size(), 6u);  // real
  EXPECT_EQ(FieldAddress(3).size(), 4u);  // integer
  EXPECT_EQ(FieldAddress(4).size(), 11u);
  EXPECT_EQ(FieldAddress(5).size(), 1u);
  EXPECT_EQ(FieldAddress(0).size(), 1u + 6 + 6 + 4 + 11 + 1);
  // An empty table: current 0, both flags on.
  EXPECT_EQ(RecNo(), 0);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
}

TEST_F(WorkAreaTest, CharacterAndDateWriteRules) {
  ASSERT_TRUE(USE("people exclusive"));
  SetDateFormat(2);
  SetCenturyOn(false);
  ClearRecord();
  // Longer than C 5: the text is cut to "abcde" without an error.
  testing::SetC("NAME", "abcdefg");
  testing::SetC("BORN", "31/12/99");
  Append();
  ClearRecord();
  testing::SetC("NAME", "ab");
  testing::SetC("BORN", "  /  /  ");
  testing::SetL("OK", true);
  testing::SetInt("COUNT", 123456);  // too wide for N 5
  Append();
  ASSERT_EQ(ErrorCode(), 0);
  // Closes the table before its bytes are compared.
  USE("");
  // The parts are mark, "abcde", "    0.00", "    0", "20991231" and "F". The two-digit year 99
  // was stored as 2099, and fields left at their cleared value are written as zero or F.
  EXPECT_EQ(StoredRecord("people.DBF", 1), " abcde    0.00    020991231F");
  EXPECT_EQ(StoredRecord("people.DBF", 2), " ab       0.00*****        T");
  // And back: the buffer shows the stored values in the current format.
  ASSERT_TRUE(USE("people"));
  EXPECT_EQ(testing::GetC("NAME"), "abcde");
  EXPECT_EQ(testing::GetC("BORN"), "31/12/99");
  SKIP(1);
  EXPECT_EQ(testing::GetC("NAME"), "ab   ");
  EXPECT_EQ(testing::GetC("BORN"), "  /  /  ");
  EXPECT_TRUE(testing::GetL("OK"));
  EXPECT_EQ(testing::GetInt("COUNT"), 0);  // "*****" reads as 0
}

TEST_F(WorkAreaTest, NumbersRoundTripThroughTheFieldBuffer) {
  Fill(3);
  GO(2);
  EXPECT_DOUBLE_EQ(testing::GetReal("AMOUNT"), 3.0);
  EXPECT_EQ(testing::GetInt("COUNT"), 2);
  // The first 19 characters are mark 1 + NAME 5 + AMOUNT 8 + COUNT 5; AMOUNT is 2 * 1.5 = 3.00.
  EXPECT_EQ(StoredRecord("people.DBF", 2).substr(0, 19), " r2       3.00    2");
}

TEST_F(WorkAreaTest, HideDeletedNavigation) {
  Fill(5);
  DeleteRecords({1, 2, 5});
  SetHideDeleted(true);
  // Only records 3 and 4 are visible. GoTop stops at 3 without turning the beginning flag on.
  GoTop();
  EXPECT_EQ(RecNo(), 3);
  EXPECT_FALSE(dBOF());
  GoBottom();
  EXPECT_EQ(RecNo(), 4);
  SKIP(1);  // record 5 is hidden: end of file with a blank buffer
  EXPECT_EQ(RecNo(), 6);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(testing::GetC("NAME"), "     ");
  SKIP(1);
  EXPECT_EQ(ErrorCode(), 212);
  EXPECT_NE(ErrorMsg().find("is past EOF."), std::string::npos);
  GO(3);
  SKIP(-1);  // records 1 and 2 hidden: first visible record, beginning flag on
  EXPECT_EQ(RecNo(), 3);
  EXPECT_TRUE(dBOF());
  SetHideDeleted(false);
  GoTop();
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(Deleted());
  // With hiding off, deleted records count as steps again: 1 + 2 = 3.
  SKIP(2);
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(WorkAreaTest, AllDeletedGoTopLandsAtEndOfFile) {
  Fill(3);
  DeleteRecords({1, 2, 3});
  SetHideDeleted(true);
  GoTop();
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  // With no visible record GoBottom ends at count + 1 = 4 as well, now with both flags on.
  GoBottom();
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
}

TEST_F(WorkAreaTest, SkipBackFromFirstRecordKeepsItWithBeginningFlag) {
  Fill(3);
  GoTop();
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(testing::GetC("NAME"), "r1   ");
  SKIP(-1);  // at the beginning: nothing happens
  EXPECT_EQ(RecNo(), 1);
  // Moving forward turns the beginning flag off again.
  SKIP(2);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_FALSE(dBOF());
  SKIP(0);
  EXPECT_EQ(testing::GetC("NAME"), "r3   ");
}

TEST_F(WorkAreaTest, GoZeroAndBeyondCount) {
  Fill(5);
  // An invalid number is an error and also moves: the position becomes 5 + 1 = 6, end of file with
  // a blank record.
  GO(0);
  EXPECT_EQ(ErrorCode(), 212);
  EXPECT_EQ(RecNo(), 6);
  EXPECT_TRUE(dEOF());
  GO(9);
  EXPECT_EQ(ErrorCode(), 212);
  EXPECT_EQ(ErrorMsg(), "Invalid record number = 9 Database \"" + Path("people.DBF") + "\" [GO]");
  // A valid GO resets the code left by the failed one; nothing else clears it here.
  GO(4);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(testing::GetInt("COUNT"), 4);
  EXPECT_FALSE(dEOF());
}

TEST_F(WorkAreaTest, ReplaceOnSharedTableNeedsRecordLock) {
  Fill(2);
  // Replaces the exclusive use that Fill left open.
  ASSERT_TRUE(USE("people"));  // shared
  GO(2);
  testing::SetC("NAME", "new");
  Replace();
  EXPECT_EQ(ErrorCode(), 1200);
  EXPECT_EQ(ErrorMsg(), "Record #2 in " + Path("people.DBF") + " [REPLACE]");
  ASSERT_TRUE(ALock());
  Replace();  // the append lock is not enough
  EXPECT_EQ(ErrorCode(), 1200);
  EXPECT_FALSE(RLock());  // not while the append lock is held
  Unlock();
  ASSERT_TRUE(RLock());
  // Set again after the lock, so the outcome does not depend on what the buffer held before.
  testing::SetC("NAME", "new");
  Replace();
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(StoredRecord("people.DBF", 2).substr(0, 6), " new  ");
  DeleteRec();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(StoredRecord("people.DBF", 2)[0], '*');
  // The lock covers record 2 only, so deleting record 1 is refused.
  GO(1);
  DeleteRec();
  EXPECT_EQ(ErrorCode(), 1200);
}

TEST_F(WorkAreaTest, AppendOnSharedTableNeedsAppendLock) {
  ASSERT_TRUE(USE("people"));
  ClearRecord();
  Append();
  EXPECT_EQ(ErrorCode(), 5);
  EXPECT_EQ(ErrorMsg(), "File must be locked to append: " + Path("people.DBF") + " [APPEND]");
  ASSERT_TRUE(ALock());
  // Asking again while the lock is held succeeds.
  ASSERT_TRUE(ALock());
  Append();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(RecNo(), 1);
  USE("");
  const auto bytes = ReadFileBytes(Path("people.DBF"));
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  // One 32-byte header block and five 32-byte field descriptors, a terminator, one 28-byte record
  // and the 0x1A end mark: 192 + 1 + 28 + 1 = 222.
  EXPECT_EQ(bytes.size(), 32u * 6 + 1 + 28 + 1);
}

TEST_F(WorkAreaTest, ReplaceAndDeleteAtEndOfFileFail) {
  Fill(1);
  // One past the only record is the end-of-file position. Replace and DeleteRec both refuse it,
  // each with its own code.
  GO(2);
  Replace();
  EXPECT_EQ(ErrorCode(), 212);
  DeleteRec();
  EXPECT_EQ(ErrorCode(), 1103);
  EXPECT_EQ(ErrorMsg(), Path("people.DBF") + " at EOF [DeleteRec]");
}

TEST_F(WorkAreaTest, WhileConditionNeedsTheExpressionModule) {
  Fill(1);
  Set_While_To("");
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "VIDivivu unit not linked in. [Set_While_To]");
  EXPECT_FALSE(IsWhileOn());
  // With no condition set the answer is true, so a loop that asks it is not stopped.
  EXPECT_TRUE(WhileHolds());
}

TEST_F(WorkAreaTest, CloseDatabasesClosesEverySlotAndSelectsOne) {
  Select(3);
  ASSERT_TRUE(USE("people"));
  CloseDatabases();
  EXPECT_EQ(CurrentWorkArea(), 1);
  EXPECT_EQ(WorkAreaAt(3), nullptr);
}

}  // namespace
// A rewrite whose write to the data file fails leaves the record as the file held it, however
// Replace knew the stored record: the image of the last read on an exclusive table (GO),
// none (a forward move served from the read-ahead), a shared table under the record lock.
// A second attempt then stores the record.
TEST_F(WorkAreaTest, FailedRewriteLeavesTheRecordAsItWas) {
  struct Case {
    const char* use;
    bool forward;  // reach record 2 with SKIP from record 1 instead of GO
  };
  const Case cases[] = {{"people exclusive", false}, {"people exclusive", true}, {"people", false}};
  Fill(3);
  USE("");
  for (const Case& c : cases) {
    const std::string what = std::string(c.use) + (c.forward ? " skip" : " go");
    ASSERT_TRUE(USE(c.use)) << what;
    if (c.forward) {
      GoTop();
      SKIP(1);
    } else {
      GO(2);
    }
    // Only the shared case needs the lock; on an exclusive table the call succeeds too, so the
    // cases share one path.
    ASSERT_TRUE(RLock()) << what;
    const auto before = ReadFileBytes(Path("people.DBF"));
    testing::SetC("NAME", "new");
    testing::SetInt("COUNT", 77);
    // Armed after the file was read and the fields were set, so the fault meets the write made by
    // Replace. ClearFaults then lets the second attempt through.
    env_.Arm({platform::FaultOp::kWrite, platform::kShortTransfer, 0, 1, "people"});
    Replace();
    env_.ClearFaults();
    EXPECT_EQ(ErrorCode(), 101) << what;
    EXPECT_EQ(ReadFileBytes(Path("people.DBF")), before) << what;
    // The field buffer kept the new values through the failure, so the retry needs no new SetC or
    // SetInt.
    Replace();
    EXPECT_EQ(ErrorCode(), 0) << what;
    GO(2);
    EXPECT_EQ(testing::GetC("NAME"), "new  ") << what;
    EXPECT_EQ(testing::GetInt("COUNT"), 77) << what;
    // Puts back what Fill stored, because all cases use the same file.
    testing::SetC("NAME", "r2");
    testing::SetInt("COUNT", 2);
    Replace();
    Unlock();
    USE("");
  }
}

}  // namespace payquill
