/*
 * Drives the index commands of a work area through small hand-checked tables: navigation, Find,
 * rewrites, unique and key-maker indexes, recovery from a dirty journal, and errors. A test
 * creates its index files, opens the table with USE, attaches the files to numbered slots with
 * SetIndexTo and then adds records, which puts their keys into the attached indexes. Errors arrive
 * in two ways: a refused SetIndexTo or Set_Order_To throws EKestrelError and also leaves ErrorCode
 * set, while Find, Append and IndexInfo only set ErrorCode. Tests that inspect a file directly
 * close the indexes first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/kestrel_error.h"
#include "index/index_fixture.h"
#include "index/index_journal.h"
#include "index/ndx_key.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

using testing::GetC;
using Records = std::vector<std::int64_t>;

// Supplies the five-record table shared by several tests. Its names, amounts and dates sort
// differently from each other and from record order, so following the wrong index shows up in the
// record list.
class IndexModuleTest : public testing::IndexTest {
 protected:
  // people with LAST, AMOUNT, BORN indexes in slots 1, 2, 3 and five records.
  void OpenFive() {
    NewIndex("last.ndx", 'C', 10, "LAST");
    NewIndex("amount.ndx", 'N', 8, "AMOUNT");
    NewIndex("born.ndx", 'D', 8, "BORN");
    ASSERT_TRUE(USE("people exclusive"));
    SetIndexTo("last", 1);
    SetIndexTo("amount", 2);
    // The extension may be given or left out; the two calls above leave it out.
    SetIndexTo("born.ndx", 3);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    Add("SMITH     ", 30, "03/01/99");
    Add("BROWN     ", 10, "01/15/80");
    Add("SMITHERS  ", 50, "12/31/75");
    Add("ADAMS     ", 20, "07/04/90");
    Add("JONES     ", 40, "");
  }
};

TEST_F(IndexModuleTest, NavigationFollowsTheControllingIndex) {
  OpenFive();
  EXPECT_EQ(CurrentOrder(), 1);
  // ADAMS, BROWN, JONES, SMITH, SMITHERS. The first slot controls although two more indexes were
  // opened after it.
  EXPECT_EQ(Order(), (Records{4, 2, 5, 1, 3}));
  EXPECT_EQ(ReverseOrder(), (Records{3, 1, 5, 2, 4}));
  Set_Order_To(2);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(Order(), (Records{2, 4, 1, 5, 3}));
  Set_Order_To(3);
  EXPECT_EQ(Order(), (Records{5, 3, 2, 4, 1}));  // the blank date (0) first
  Set_Order_To(0);
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(Order(), (Records{1, 2, 3, 4, 5}));
  Set_Order_To(1);
  EXPECT_EQ(Order(), (Records{4, 2, 5, 1, 3}));
}

TEST_F(IndexModuleTest, FindWithShorterLongerAndMissingTexts) {
  OpenFive();
  // A miss goes to end of file, record 6 in a table of five, and not to the nearest key: CARTER
  // would sort between BROWN and JONES but does not stop at JONES.
  const struct {
    const char* text;
    bool found;
    std::int64_t record;
  } kCases[] = {
      {"SMITH", true, 1},                                   // the first key that begins with it
      {"SMITHE", true, 3},     {"SMITH     XYZ", true, 1},  // compared over the key length only
      {"JONES     ", true, 5}, {"ZZZ", false, 6},           // past the last key: end of file
      {"CARTER", false, 6},    {"A", true, 4},
  };
  for (const auto& c : kCases) {
    Find(c.text);
    // Not finding a key is a normal outcome and leaves no error code.
    EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
    EXPECT_EQ(Found(), c.found) << c.text;
    EXPECT_EQ(RecNo(), c.record) << c.text;
    EXPECT_EQ(dEOF(), !c.found) << c.text;
  }
  Set_Order_To(2);
  // The text is converted to the type of the index key, so 40 is compared as a number here and the
  // date below may have blanks around it.
  Find("40");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 5);
  Find("41");
  EXPECT_FALSE(Found());
  Set_Order_To(3);
  Find(" 07/04/90 ");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 4);
  Set_Order_To(0);
  Find("X");
  EXPECT_EQ(ErrorCode(), 254);
  EXPECT_EQ(ErrorMsg(), "Cannot use Find() with index order 0 (natural order) [Find]");
}

TEST_F(IndexModuleTest, NextAtEofKeepsEof) {
  OpenFive();
  GoBottom();
  EXPECT_EQ(RecNo(), 3);
  SKIP(1);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(RecNo(), 6);
  // The hook returns the last record's number while the end-of-file state stays. The SKIP(-1) that
  // follows therefore lands on record 3 itself and not on the record before it.
  EXPECT_EQ(GetIndexHooks().next(), 3);  // the last record, EOF kept
  EXPECT_TRUE(GetIndexHooks().eof());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(IndexModuleTest, RewriteChangesKeysAndKeepsPosition) {
  OpenFive();
  GO(2);  // BROWN
  // Record 2 goes from second to last by name, while its amount falls from 10 to 5 and stays the
  // lowest. One rewrite thus moves a key in one index and changes it without moving it in another.
  testing::SetC("LAST", "ZED       ");
  testing::SetReal("AMOUNT", 5);
  Replace();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(RecNo(), 2);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 3);  // the record before ZED in name order
  EXPECT_EQ(Order(), (Records{4, 5, 1, 3, 2}));
  Set_Order_To(2);
  EXPECT_EQ(Order(), (Records{2, 4, 1, 5, 3}));
}

TEST_F(IndexModuleTest, RewriteWithUnchangedKeysWritesNothingToTheIndexes) {
  OpenFive();
  GO(3);
  testing::SetC("NOTE", "abc");
  // With writes to the index files set to fail, Replace can succeed only if it skips them. NOTE is
  // part of no key, so none of the three indexes has anything to change.
  env_.Arm(platform::Fault(platform::FaultOp::kWrite, platform::kWriteFault, 0, 100, ".ndx"));
  Replace();
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  env_.ClearFaults();
  EXPECT_EQ(GetC("NOTE"), "abc");
}

TEST_F(IndexModuleTest, SingleRecordRewriteOverwritesTheLeafEntry) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  Add("ONE       ", 1);
  testing::SetC("LAST", "TWO       ");
  Replace();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  CloseIndexes();
  std::unique_ptr<NdxFile> f;
  ASSERT_TRUE(NdxFile::Open(platform::Env::Default(), Path("last.ndx"), {}, &f).ok());
  // The root is still block 1 and the next free block is 2, so the rewrite allocated no second
  // node.
  EXPECT_EQ(f->header().rootBlock, 1u);
  EXPECT_EQ(f->header().nextFreeBlock, 2u);
  NdxNode leaf;
  ASSERT_TRUE(f->ReadNode(1, &leaf).ok());
  ASSERT_EQ(leaf.count(), 1u);
  EXPECT_EQ(std::string(leaf.key(0).begin(), leaf.key(0).end()), "TWO       ");
}

TEST_F(IndexModuleTest, UniqueIndexKeepsTheFirstRecordsKey) {
  NewIndex("u.ndx", 'C', 10, "LAST", true);
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("u", 1);
  Add("SAME      ", 1);
  Add("SAME      ", 2);
  // The second SAME is stored in the table without an error, but gets no entry in the index, so
  // walking the index order never reaches record 2.
  EXPECT_EQ(RecNo(), 2);  // the table stays on the new record
  EXPECT_EQ(Order(), (Records{1}));
  Find("SAME");
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(IndexModuleTest, EqualKeysComeNewestFirst) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  Add("SAME      ", 1);
  Add("SAME      ", 2);
  Add("OTHER     ", 3);
  EXPECT_EQ(Order(), (Records{3, 2, 1}));
}

TEST_F(IndexModuleTest, KeyMakerIndexes) {
  // The marker takes the place of a key expression in the file, and this is how opening can tell
  // that a function is required.
  NewIndex("km.ndx", 'C', 2, KeyMakerMarker());
  NewIndex("x.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  // Opening a key-maker index without its function, and the other way round: 223.
  EXPECT_THROW(SetIndexTo("km", 1), EKestrelError);
  EXPECT_EQ(ErrorCode(), 223);
  EXPECT_EQ(ErrorMsg(), "Key maker function required, \"" + Path("km.ndx") +
                            "\" was created using KeyMaker function. [OpenIndex/Set_Index_To]");
  const KeyMaker first2 = [] { return testing::GetC("LAST").substr(0, 2); };
  EXPECT_THROW(SetIndexTo("x", first2, 1), EKestrelError);
  EXPECT_EQ(ErrorCode(), 223);
  EXPECT_EQ(ErrorMsg(),
            "Attempted use of Key Maker function with index file created with a dBASE key "
            "expression [OpenIndex/Set_Index_ToCB(" +
                Path("x.ndx") + ")]");
  // DESCENDING reverses the order.
  SetIndexTo("km descending", first2, 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  Add("AB", 1);
  Add("CD", 2);
  Add("BC", 3);
  EXPECT_EQ(Order(), (Records{2, 3, 1}));
  Find("BC");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 3);
  EXPECT_FALSE(GetIndexHooks().ascending(1));
}

// A program ended between a record write (here "BC", record 3) and its index updates, with
// a key-maker index and an expression index open: the journal lists both. The next program
// rebuilds the key-maker index only with its key maker (as it opens it); a program without
// it leaves that index unusable rather than stale, and rebuilds the other.
TEST_F(IndexModuleTest, KeyMakerIndexListedInADirtyJournal) {
  namespace fs = std::filesystem;
  NewIndex("km.ndx", 'C', 2, KeyMakerMarker());
  NewIndex("x.ndx", 'C', 10, "LAST");
  const KeyMaker first2 = [] { return testing::GetC("LAST").substr(0, 2); };
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("km", first2, 1);
  SetIndexTo("x", 2);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  Add("AB", 1);
  Add("CD", 2);
  // Detaching the indexes before the next Add leaves record 3 in the table with no key in either
  // file, the state an interrupted update would leave.
  CloseIndexes();
  Add("BC", 3);  // written, its keys not
  CloseAllWorkAreas();
  std::vector<JournalEntry> entries(2);
  entries[0].name = "km.ndx";
  entries[1].name = "x.ndx";
  for (JournalEntry& e : entries) {
    std::ifstream in(Path(e.name), std::ios::binary);
    // The entry carries the start of the index file as it stands now, read after everything was
    // closed so that the file is complete.
    in.read(reinterpret_cast<char*>(e.header.data()), e.header.size());
  }
  {
    const std::vector<std::uint8_t> image = EncodeJournal(entries);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the journal is copied below.
    std::ofstream(Path("people.@J@"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }
  // The first half repairs the files and removes the journal; these copies let the second half
  // start from the same damaged state.
  fs::create_directories(Path("left"));
  for (const char* f : {"people.DBF", "km.ndx", "x.ndx", "people.@J@"}) {
    fs::copy_file(Path(f), Path(std::string("left/") + f));
  }

  // With the key maker: both rebuilt.
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("km", first2, 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // Opening one index settled the whole journal, including x.ndx, which has not been opened yet.
  EXPECT_FALSE(fs::exists(Path("people.@J@")));
  // AB, BC, CD: record 3 appears only if the index was rebuilt from the table.
  EXPECT_EQ(Order(), (Records{1, 3, 2}));
  SetIndexTo("x", 2);
  Set_Order_To(2);
  Find("BC");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 3);
  CloseAllWorkAreas();

  // Without it: the expression index rebuilt, the key-maker index refused from then on.
  for (const char* f : {"people.DBF", "km.ndx", "x.ndx", "people.@J@"}) {
    fs::copy_file(Path(std::string("left/") + f), Path(f), fs::copy_options::overwrite_existing);
  }
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("x", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Order(), (Records{1, 3, 2}));
  // Refused even though the key maker is supplied now, because the journal was already settled
  // without it when x was opened.
  EXPECT_THROW(SetIndexTo("km", first2, 2), EKestrelError);
}

TEST_F(IndexModuleTest, NormalisedExpressionThatNeedsBlanksFailsToOpen) {
  // A .AND. B is kept as A.AND.B, which does not compile.
  NewIndex("and.ndx", 'C', 10, NormaliseKeyExpression("LAST .AND. NOTE"));
  NewIndex("junk.ndx", 'C', 10, "NOSUCHFIELD");
  NewIndex("kind.ndx", 'N', 8, "LAST");  // numeric file, character expression
  ASSERT_TRUE(USE("people exclusive"));
  // A bad compile, an unknown field and a key type that differs from the file all end in the same
  // error, 222.
  for (const char* name : {"and", "junk", "kind"}) {
    EXPECT_THROW(SetIndexTo(name, 1), EKestrelError) << name;
    EXPECT_EQ(ErrorCode(), 222) << name;
    EXPECT_EQ(ErrorMsg(), "Invalid dBASE key expression or corrupted index file " +
                              Path(std::string(name) + ".ndx") + " [OpenIndex/Set_Index_To]");
  }
  // Failed opens leave no controlling index behind.
  EXPECT_EQ(CurrentOrder(), 0);
}

TEST_F(IndexModuleTest, OpenErrors) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  EXPECT_THROW(SetIndexTo("missing", 1), EKestrelError);
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_THROW(SetIndexTo("last", 17), EKestrelError);
  EXPECT_EQ(ErrorCode(), 220);
  SetIndexTo("last", 1);
  EXPECT_THROW(SetIndexTo("last", 2), EKestrelError);
  EXPECT_EQ(ErrorCode(), 220);
  // Slot 5 is a permitted number that holds no index, which gives 221; slot 17 is refused as a
  // number with 220, as it was for SetIndexTo.
  EXPECT_THROW(Set_Order_To(5), EKestrelError);
  EXPECT_EQ(ErrorCode(), 221);
  EXPECT_THROW(Set_Order_To(17), EKestrelError);
  EXPECT_EQ(ErrorCode(), 220);
  // A 512-byte file is not an index.
  std::filesystem::resize_file(Path("last.ndx"), 512);
  CloseIndexes();
  EXPECT_THROW(SetIndexTo("last", 1), EKestrelError);
  EXPECT_EQ(ErrorCode(), 222);
}

TEST_F(IndexModuleTest, EmptyTableOpensWithBofAndEof) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0);
  // With no records, both ends are reported at once.
  EXPECT_TRUE(GetIndexHooks().bof());
  EXPECT_TRUE(GetIndexHooks().eof());
  Find("X");
  EXPECT_FALSE(Found());
}

TEST_F(IndexModuleTest, IndexInfoAndCheckArea) {
  OpenFive();
  // IndexInfo gets its answer by file name, with no index attached to the work area.
  CloseIndexes();
  const IndexInfoRecord info = IndexInfo("last");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(info.expression, "LAST");
  EXPECT_EQ(info.keyLength, 10);
  EXPECT_EQ(info.keyType, 'C');
  EXPECT_FALSE(info.unique);
  EXPECT_EQ(info.tableName, "people.DBF");
  EXPECT_EQ(info.recordCount, 5);
  EXPECT_EQ(IndexInfo("born").keyType, 'D');
  IndexInfo("nothere");
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(ErrorMsg(),
            "Error reading index file: \n\r[IndexInfo(<>," + Path("nothere.NDX") + ")]");
}

TEST_F(IndexModuleTest, WrongKeyLengthIsError266) {
  // TRIM makes the key as long as its content: SHORT gives 5 characters where the file expects 10.
  // Opening succeeds on the empty table, and the error appears only when a record is appended.
  NewIndex("last.ndx", 'C', 10, "TRIM(LAST)");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  ClearRecord();
  testing::SetC("LAST", "SHORT");
  Append();
  EXPECT_EQ(ErrorCode(), 266);
  EXPECT_NE(ErrorMsg().find("Expected Length=  10"), std::string::npos) << ErrorMsg();
}

TEST_F(IndexModuleTest, ThreeLevelTreeStaysConsistent) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  const int n = 800;  // 25 keys per node: three levels
  for (int i = 0; i < n; ++i) {
    char buf[16];
    // 7919 and 800 share no factor, so i * 7919 % 800 takes each value from 0 to 799 once, in
    // scattered order: 0, 719, 638 and so on. The letter and nine digits fill the 10-character key
    // exactly.
    std::snprintf(buf, sizeof buf, "N%09d", (i * 7919) % n);
    Add(buf, i);
  }
  CloseIndexes();
  std::unique_ptr<NdxFile> f;
  ASSERT_TRUE(NdxFile::Open(platform::Env::Default(), Path("last.ndx"), {}, &f).ok());
  const TreeCheckResult check = CheckTree(*f, n);
  EXPECT_TRUE(check.ok()) << check.problems.front();
  // At 25 keys per node, 800 keys need at least 32 leaves, more than one root can point to, so a
  // middle level must exist.
  EXPECT_GE(check.maxDepth, 3u);
  EXPECT_EQ(check.keys, static_cast<std::uint64_t>(n));
}

}  // namespace
}  // namespace payquill
