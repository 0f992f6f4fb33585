// The table component on real files: creating the checks table from its field list, the
// file-name and alias rules, opening and closing, fields by name, and what a second
// program sees.
#include "table/ks_dbf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/date_text.h"
#include "engine/field_slot.h"
#include "table/data_set.h"
#include "table/field.h"
#include "table/ks_dbf_fixture.h"

namespace payquill {
namespace {

using testing::HelperProcess;
using testing::ReadFileBytes;

// Adds nothing to the shared fixture; it lets the tests of this file form a suite under the short
// name.
class KsDbfTest : public testing::KsDbfTest {};

TEST_F(KsDbfTest, ActivatingCreatesTheChecksTableWithExactlyItsFieldsThenOpensItShared) {
  TKsDbf checks;
  Bind(checks);
  EXPECT_EQ(checks.DbfFileName(), Path("checks.DBF"));
  ASSERT_FALSE(std::filesystem::exists(Path("checks.DBF")));
  checks.SetActive(true);
  ASSERT_TRUE(checks.Active()) << ErrorMsg();
  EXPECT_TRUE(std::filesystem::exists(Path("checks.DBF")));
  // The memo field `notes` is what calls for the DBT file beside the table.
  EXPECT_TRUE(std::filesystem::exists(Path("checks.DBT")));
  EXPECT_NE(checks.WorkArea(), 0);
  EXPECT_FALSE(IsCurrentExclusive());
  EXPECT_EQ(WorkAreaAt(checks.WorkArea())->alias, "CHECKS");

  struct Expected {
    const char* name;
    char type;
    int width;
    int decimals;
  };
  // The names are in upper case although the field list gives them in lower case: the table stores
  // them that way, and the data set turns them back into lower case.
  const Expected expected[] = {
      {"PAYEE", 'C', 40, 0},      {"AMTENGLISH", 'C', 40, 0}, {"CHECKNUM", 'C', 9, 0},
      {"AMTNUMBERS", 'F', 10, 2}, {"CHKDATE", 'D', 8, 0},     {"ACCTNUM", 'C', 20, 0},
      {"ABANUM", 'C', 9, 0},      {"BCITY", 'C', 30, 0},      {"BSTATE", 'C', 2, 0},
      {"BZIP", 'C', 10, 0},       {"BADDRESS", 'C', 35, 0},   {"BNAME", 'C', 35, 0},
      {"PFIRSTNAME", 'C', 20, 0}, {"PLASTNAME", 'C', 30, 0},  {"PADDRESS", 'C', 40, 0},
      {"PCITY", 'C', 30, 0},      {"PSTATE", 'C', 2, 0},      {"PZIP", 'C', 10, 0},
      {"NOTES", 'M', 10, 0}};
  ASSERT_EQ(checks.FieldCount(), 19);
  for (int i = 1; i <= 19; ++i) {
    // The component counts fields from 1, the array and the data set from 0, so `notes` is
    // Field(19) here and Fields(18) below.
    const Expected& e = expected[i - 1];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(checks.Field(i), e.name);
    EXPECT_EQ(checks.FieldType(i), e.type);
    EXPECT_EQ(checks.FieldLen(i), e.width);
    EXPECT_EQ(checks.FieldDec(i), e.decimals);
  }
  // The data set got the same fields, in lower case and visible.
  TKsDataSet& ds = *checks.DataSet();
  ASSERT_EQ(ds.FieldCount(), 19);
  EXPECT_EQ(ds.Fields(0)->FieldName(), "payee");
  EXPECT_EQ(ds.Fields(18)->FieldName(), "notes");
  EXPECT_TRUE(ds.Fields(3)->Visible());
  EXPECT_EQ(ds.State(), TKsDataSetState::tsBrowse);

  // Another program can open the shared table at the same time.
  HelperProcess other;
  EXPECT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(KsDbfTest, SecondActivationOpensTheExistingFilesWithoutTouchingThem) {
  {
    // The inner scope destroys this component before the files are read, so the bytes and the time
    // stamp are those of a closed table, and its name is free for `again`.
    TKsDbf checks;
    Bind(checks);
    checks.SetActive(true);
    ASSERT_TRUE(checks.Active());
    AppendCheck(checks, "Smith", 12.5);
    checks.SetActive(false);
    EXPECT_FALSE(checks.Active());
    EXPECT_EQ(checks.WorkArea(), 0);
  }
  const auto dbf = ReadFileBytes(Path("checks.DBF"));
  const auto dbt = ReadFileBytes(Path("checks.DBT"));
  const auto stamp = std::filesystem::last_write_time(Path("checks.DBF"));
  TKsDbf again;
  Bind(again);
  again.SetDbfFields({"other, C, 5, 0"});  // would make another table if it were created
  again.SetActive(true);
  ASSERT_TRUE(again.Active());
  // The structure comes from the file: 19 fields, not the single one of the new list.
  EXPECT_EQ(again.FieldCount(), 19);
  EXPECT_EQ(again.RecCount(), 1);
  again.SetActive(false);
  // Opening, counting and closing must write nothing, not even a new time stamp, since other
  // programs may share these files.
  EXPECT_EQ(ReadFileBytes(Path("checks.DBF")), dbf);
  EXPECT_EQ(ReadFileBytes(Path("checks.DBT")), dbt);
  EXPECT_EQ(std::filesystem::last_write_time(Path("checks.DBF")), stamp);
}

TEST_F(KsDbfTest, FileNameGetsTheTableExtensionOnlyWhenItHasNone) {
  struct Case {
    std::string given;
    std::string stored;
  };
  // Blanks around the name go, and a dot counts as an extension only after the last slash:
  // "data.d/checks" gets ".DBF", while "checks." keeps its bare dot. The cut to 64 characters
  // comes before the extension, so 70 letters end as 64 plus ".DBF".
  const Case cases[] = {
      {"checks", "checks.DBF"},
      {"checks.dbf", "checks.dbf"},
      {"checks.", "checks."},
      {"  checks  ", "checks.DBF"},
      {"data.d/checks", "data.d/checks.DBF"},
      {"/tmp/x.y/z.tab", "/tmp/x.y/z.tab"},
      {std::string(70, 'a'), std::string(64, 'a') + ".DBF"},
  };
  TKsDbf table;
  for (const Case& c : cases) {
    table.SetDbfFileName(c.given);
    EXPECT_EQ(table.DbfFileName(), c.stored) << c.given;
  }
  // Blanks alone count as an empty name and get no extension.
  table.SetDbfFileName("   ");
  EXPECT_EQ(table.DbfFileName(), "");
}

TEST_F(KsDbfTest, EmptyFileNameClosesAnOpenTable) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  ASSERT_TRUE(checks.Active());
  // Kept because the component reports 0 once it is closed; the old number is needed to see that
  // the area itself was freed.
  const int area = checks.WorkArea();
  checks.SetDbfFileName("");
  EXPECT_FALSE(checks.Active());
  EXPECT_EQ(checks.WorkArea(), 0);
  EXPECT_EQ(WorkAreaAt(area), nullptr);
  EXPECT_EQ(checks.DataSet()->State(), TKsDataSetState::tsInactive);
  // Activating without a file name does nothing.
  checks.SetActive(true);
  EXPECT_FALSE(checks.Active());
}

TEST_F(KsDbfTest, NewFileNameOrExclusiveReopensAnOpenTable) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  ASSERT_TRUE(checks.Active());
  // The sharing mode is fixed when a file is opened, so a change on an open table means closing
  // and opening it again. The helper's refused "use" shows that the new mode took effect.
  checks.SetExclusive(true);
  ASSERT_TRUE(checks.Active());
  EXPECT_TRUE(IsCurrentExclusive());
  HelperProcess other;
  EXPECT_NE(other.Ask("use " + Path("checks.DBF")), "ok 1 0");  // held exclusively
  // No such file exists yet, so the reopen also creates it. The old table is closed on the way,
  // which lets the helper in.
  checks.SetDbfFileName(Path("second"));
  ASSERT_TRUE(checks.Active());
  EXPECT_TRUE(std::filesystem::exists(Path("second.DBF")));
  EXPECT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");  // released by the reopen
}

// The file name is a name: words in it that a USE text would read as options open nothing
// else, exclusively or under another alias.
TEST_F(KsDbfTest, FileNameWithOptionWordsIsOpenedAsItIsSharedUnderTheComponentsAlias) {
  for (const std::string file : {"books exclusive alias z", "my \"Müller\" exclusive.dbf"}) {
    SCOPED_TRACE(file);
    // Declared inside the loop so that the first component is closed and its name given up before
    // the second one asks for the same name.
    TKsDbf checks;
    Bind(checks, "Checks", file);
    checks.SetActive(true);
    ASSERT_TRUE(checks.Active()) << ErrorMsg();
    // The second name already ends in ".dbf" and keeps it as written; the first gets ".DBF".
    // Neither the quotes nor the words are taken out.
    const std::string expected = file.ends_with(".dbf") ? file : file + ".DBF";
    EXPECT_EQ(WorkAreaAt(checks.WorkArea())->dbf.fileName, Path(expected));
    EXPECT_TRUE(std::filesystem::exists(Path(expected)));
    EXPECT_FALSE(IsCurrentExclusive());
    EXPECT_EQ(WorkAreaAt(checks.WorkArea())->alias, "CHECKS");
  }
}

TEST_F(KsDbfTest, FieldListLineWithTypeXIsSkipped) {
  TKsDbf table;
  table.SetName("T1");
  // The last line also has a blank before the comma and a lower-case type, and both are accepted.
  // The skipped line takes no number, so NAME becomes field 2.
  table.SetDbfFields({"id, N, 6, 0", "skipme, x, 10, 0", "name ,c,12,0"});
  table.SetDbfFileName(Path("t"));
  table.SetActive(true);
  ASSERT_TRUE(table.Active());
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.Field(1), "ID");
  EXPECT_EQ(table.Field(2), "NAME");
  EXPECT_EQ(table.FieldType(2), 'C');
  EXPECT_EQ(table.FieldLen(2), 12);
}

TEST_F(KsDbfTest, LineWithoutThreeCommasFailsTheCreationWithCouldNotCreate) {
  // A line needs exactly three commas; these two have two and four. One bad line spoils the whole
  // list, so the valid line before it creates no file either.
  for (const std::string bad : {"id, N, 6", "id, N, 6, 0, 1"}) {
    // The recorder belongs to the fixture and keeps its entries between the two rounds.
    warnings.clear();
    TKsDbf table;
    table.SetName("T1");
    table.SetDbfFields({"name, C, 10, 0", bad});
    table.SetDbfFileName(Path("t"));
    table.SetActive(true);  // the engine then fails to open the missing file (recorded)
    EXPECT_FALSE(table.Active()) << bad;
    EXPECT_FALSE(std::filesystem::exists(Path("t.DBF")));
    EXPECT_EQ(warnings, std::vector<std::string>{"Could not create '" + Path("t.DBF") + "'"});
    EXPECT_NE(ErrorCode(), 0);
    EXPECT_EQ(table.DataSet()->State(), TKsDataSetState::tsInactive);
  }
}

TEST_F(KsDbfTest, EmptyFieldListWarnsTwice) {
  TKsDbf table;
  table.SetName("T1");
  table.SetDbfFileName(Path("t"));
  table.SetActive(true);
  EXPECT_FALSE(table.Active());
  // The order follows the code path: the empty list is reported first, then the creation that
  // failed because of it.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"FieldList.Count is <= 0 trying to create a database",
                                      "Could not create '" + Path("t.DBF") + "'"}));
}

TEST_F(KsDbfTest, ImpossibleDefinitionsRaiseRangeErrorAndCreateNothing) {
  // For N the width may be at most 19 and the decimals at most 15 and at most width - 2: "10, 9"
  // breaks the last rule, "19, 16" the limit of 15. C ends at 254, and an unknown or empty type is
  // refused as well.
  const std::string impossible[] = {
      "n, N, 10, 9",  // decimals above width - 2
      "n, N, 20, 0",  // wider than 19
      "n, N, 19, 16", "c, C, 255, 0", "q, Q, 5, 0", "e, , 5, 0",
  };
  for (const std::string& line : impossible) {
    TKsDbf table;
    table.SetName("T1");
    // The valid first line shows that the error is raised before any file is made, not after a
    // part of the table was written.
    table.SetDbfFields({"ok, C, 5, 0", line});
    table.SetDbfFileName(Path("t"));
    // Written out instead of EXPECT_THROW because the text of the exception is checked too.
    try {
      table.SetActive(true);
      ADD_FAILURE() << "no range error for " << line;
    } catch (const ERangeError& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
    EXPECT_FALSE(table.Active()) << line;
    EXPECT_FALSE(std::filesystem::exists(Path("t.DBF"))) << line;
  }
  // The limits themselves are fine; F is not checked; the width keeps its low 8 bits.
  TKsDbf table;
  table.SetName("T2");
  // These sit right on the limits, as in "m, n, 10, 8" with 8 = 10 - 2. "f, F, 20, 18" would break
  // them as type N but passes as F.
  table.SetDbfFields(
      {"n, N, 19, 15", "m, n, 10, 8", "c, C, 254, 0", "f, F, 20, 18", "w, C, 261, 0"});
  table.SetDbfFileName(Path("u"));
  table.SetActive(true);
  ASSERT_TRUE(table.Active()) << ErrorMsg();
  EXPECT_EQ(table.FieldDec(1), 15);
  EXPECT_EQ(table.FieldType(4), 'F');
  EXPECT_EQ(table.FieldLen(5), 5);  // 261 & 0xFF
}

TEST_F(KsDbfTest, NotCreatingAMissingFileLeavesTheOpenToFailQuietly) {
  TKsDbf table;
  Bind(table);
  table.CreateIfNotFound = false;
  table.SetActive(true);
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(std::filesystem::exists(Path("checks.DBF")));
  // The "Could not create" warning belongs to the creation step, which is skipped here, so the
  // error code is the one trace of the failure.
  EXPECT_TRUE(warnings.empty());
  EXPECT_NE(ErrorCode(), 0);  // the engine's open failed
}

// --- Fields by name ---

TEST_F(KsDbfTest, CharacterFieldsComeBackFullWidthAndAreCutToTheirWidth) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  AppendCheck(checks, "Smith", 1);
  EXPECT_EQ(checks.GetCField("payee"), "Smith" + std::string(35, ' '));
  // The lookup ignores letter case and trailing blanks.
  EXPECT_EQ(checks.GetCField("PAYEE     "), "Smith" + std::string(35, ' '));
  checks.SetCField("payee", std::string(50, 'x'));
  EXPECT_EQ(checks.GetCField("payee"), std::string(40, 'x'));
  // Names are cut to 10 characters before the lookup.
  checks.SetCField("pfirstnameandmore", "Ann");
  EXPECT_EQ(checks.GetCField("pfirstname"), "Ann");  // the buffer holds it unpadded
  // No character-set conversion: the bytes go to the file as given.
  checks.SetCField("pcity", "Z\x81rich");
  // The setters changed just the field buffer. Replace writes it to the current record, and for
  // that the record is locked first.
  ASSERT_TRUE(checks.RLock());
  checks.Replace();
  checks.UnLock();
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  // "Zürich" is 6 bytes in this encoding, so 24 blanks fill the 30-wide pcity field.
  EXPECT_EQ(other.Ask("read 1 pcity"), "ok Z\x81rich" + std::string(24, ' '));
  EXPECT_EQ(other.Ask("read 1 payee"), "ok " + std::string(40, 'x'));
}

TEST_F(KsDbfTest, RealFieldWithDecimalsRoundTripsThroughTheFile) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  AppendCheck(checks, "Smith", 1234.56);
  // The value passes through a shorter real format, so it comes back near 1234.56 but not bit for
  // bit. The file holds it as text with two decimals, and there the helper finds it exactly.
  EXPECT_NEAR(checks.GetRealField("amtnumbers"), 1234.56, 1e-7);  // 6-byte real
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 amtnumbers"), "ok 1234.56");
  EXPECT_EQ(other.Ask("read 1 chkdate"), "ok 07/04/24");
}

TEST_F(KsDbfTest, GetRealFieldOnANumberWithoutDecimalsRecordsError220) {
  TKsDbf table;
  table.SetName("T1");
  table.SetDbfFields({"count, N, 10, 0", "name, C, 10, 0"});
  table.SetDbfFileName(Path("t"));
  table.SetActive(true);
  ASSERT_TRUE(table.Active());
  // Cleared so that the 220 below belongs to this call.
  SetErrorCode(0);
  // A number without decimals is kept as an integer in the buffer, so reading it as a real is
  // refused and gives 0.
  EXPECT_EQ(table.GetRealField("count"), 0);
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(),
            "'GetRealField()' expects field 'count' to be of type:\r\n'numeric, with "
            "decimals'.'count' actually is: 'Numeric, width: 10 decimals: 0'");
  // Setters change nothing on a mismatch.
  table.SetCField("name", "kept");
  table.SetRealField("count", 5);
  EXPECT_EQ(ErrorCode(), 220);
  // Read straight from the field's slot in the buffer, because GetRealField would refuse this
  // field and return 0 whatever the slot held.
  EXPECT_EQ(GetIntSlot(table.FieldAddress(1)), 0);
  EXPECT_EQ(table.GetCField("name"), "kept");
  // The other type names of the message.
  SetErrorCode(0);
  EXPECT_EQ(table.GetDField("name"), "");
  EXPECT_EQ(ErrorMsg(),
            "'GetDField()' expects field 'name' to be of type:\r\n'date'.'name' actually is: "
            "'Character'");
}

TEST_F(KsDbfTest, UnknownFieldRecordsError220WithTheTableName) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  SetErrorCode(0);
  // A failed lookup gives an empty string, so the caller has to look at the error code. The
  // message names the table file and the method called.
  EXPECT_EQ(checks.GetCField("nosuch"), "");
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "Field 'nosuch' not in '" + Path("checks.DBF") + "' [GetCField]");
}

TEST_F(KsDbfTest, BlankDateGivesTheBlankPictureOfTheDateFormat) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  checks.ClearFields();
  EXPECT_EQ(checks.GetDField("chkdate"), BlankDatePicture());
  // A blank date keeps the separators of the MM/dd/yy format and has two blanks for each part, 8
  // characters in all.
  EXPECT_EQ(checks.GetDField("chkdate"), "  /  /  ");
  checks.SetDField("chkdate", "12/31/99 and more");
  // Ten characters are kept: the 8 of the date, a blank and the "a" of "and".
  EXPECT_EQ(checks.GetDField("chkdate"), "12/31/99 a");  // stored unchecked, 10 characters
}

TEST_F(KsDbfTest, OperationOnAClosedTableStopsTheProgramWithCode1103) {
  // The block runs in a child process, so turning on immediate reporting there does not reach the
  // other tests. An exit status keeps the low 8 bits: 1103 - 4 * 256 = 79.
  EXPECT_EXIT(
      {
        SetReportImmediately(true);
        TKsDbf table;
        table.RecCount();
      },
      ::testing::ExitedWithCode(1103 & 0xFF), "Database is not open \\[RecCount\\]");
}

TEST_F(KsDbfTest, LocksAreRefusedWhileAnotherProgramHoldsThem) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  AppendCheck(checks, "Smith", 1);
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  // The append lock.
  ASSERT_EQ(other.Ask("alock"), "ok 1");
  // The refusal is tested in both directions: the component returns false while the helper holds
  // the lock, and the helper answers "ok 0" while the component holds it. Each UnLock must free
  // the lock for the other side.
  EXPECT_FALSE(checks.ALock());
  ASSERT_EQ(other.Ask("unlock"), "ok 1");
  EXPECT_TRUE(checks.ALock());
  EXPECT_EQ(other.Ask("alock"), "ok 0");
  checks.UnLock();
  EXPECT_EQ(other.Ask("alock"), "ok 1");
  ASSERT_EQ(other.Ask("unlock"), "ok 1");
  // The record lock.
  ASSERT_EQ(other.Ask("rlock 1"), "ok 1");
  EXPECT_FALSE(checks.RLock());
  ASSERT_EQ(other.Ask("unlock"), "ok 1");
  EXPECT_TRUE(checks.RLock());
  EXPECT_EQ(other.Ask("rlock 1"), "ok 0");
  checks.UnLock();
  EXPECT_EQ(other.Ask("rlock 1"), "ok 1");
}

// --- Names and aliases ---

TEST_F(KsDbfTest, NamesSharingTheirFirstTenCharactersAreRefused) {
  TKsDbf first;
  first.SetName("CheckTable1");
  TKsDbf second;
  second.SetName("Other");
  // "CheckTable" is exactly ten characters, so the names differ only from the eleventh on. Both
  // would give the alias CHECKTABLE, and the component keeps its old name.
  second.SetName("checktableX");  // same first 10 characters, other letter case
  EXPECT_EQ(second.Name(), "Other");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "The first 10 characters of Name property\r\nmust be unique, since this "
            "part\r\nof the name is used as an ALIAS.");
  // Renaming a component to its own name in another letter case is allowed.
  first.SetName("CHECKTABLE1");
  EXPECT_EQ(first.Name(), "CHECKTABLE1");
  second.SetName("  ");
  EXPECT_EQ(second.Name(), "Other");
  EXPECT_EQ(warnings.back(), "This field cannot be left empty!");
  // A name that is no valid identifier raises an exception, where a duplicate or empty one gives a
  // warning. In each case the old name stays.
  EXPECT_THROW(second.SetName("not a name"), std::invalid_argument);
  EXPECT_EQ(second.Name(), "Other");
}

TEST_F(KsDbfTest, AliasIsTheFirstTenCharactersOfTheName) {
  TKsDbf table;
  Bind(table, "ChecksTableOfToday");
  table.SetActive(true);
  ASSERT_TRUE(table.Active());
  // "ChecksTableOfToday" is cut after "ChecksTabl" and turned into upper case.
  EXPECT_EQ(WorkAreaAt(table.WorkArea())->alias, "CHECKSTABL");
}

// --- Loading, work areas ---

TEST_F(KsDbfTest, ActiveMetWhileLoadingOpensOnlyWhenLoadingEnds) {
  TKsDbf checks(/*loading=*/true);
  EXPECT_FALSE(checks.PropertiesLoaded());
  Bind(checks);
  // While loading, SetActive just notes the request, so nothing is opened before the properties
  // are complete. Active() already says true with no work area behind it; WorkArea() tells the two
  // states apart.
  checks.SetActive(true);
  EXPECT_TRUE(checks.Active());  // the requested value
  EXPECT_EQ(checks.WorkArea(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("checks.DBF")));
  // Loaded carries out the noted request: the table is created and opened here, and the data set
  // goes to browsing.
  checks.Loaded();
  EXPECT_TRUE(checks.PropertiesLoaded());
  EXPECT_TRUE(checks.Active());
  EXPECT_NE(checks.WorkArea(), 0);
  EXPECT_EQ(checks.DataSet()->State(), TKsDataSetState::tsBrowse);
}

TEST_F(KsDbfTest, EveryOperationSelectsItsOwnWorkArea) {
  TKsDbf a;
  Bind(a, "TableA", "a");
  TKsDbf b;
  Bind(b, "TableB", "b");
  a.SetActive(true);
  b.SetActive(true);
  ASSERT_NE(a.WorkArea(), b.WorkArea());
  EXPECT_EQ(CurrentWorkArea(), b.WorkArea());  // an open leaves its table selected
  // `b` is the selected table at this point, yet the two records must land in `a`, as the counts 2
  // and 0 confirm.
  AppendCheck(a, "in a", 1);
  AppendCheck(a, "in a too", 2);
  EXPECT_EQ(a.RecCount(), 2);
  EXPECT_EQ(b.RecCount(), 0);
  EXPECT_EQ(CurrentWorkArea(), b.WorkArea());
  EXPECT_EQ(a.GetCField("payee").substr(0, 8), "in a too");
  // The option belongs to the component and reaches the engine with its next operation. That is
  // why RecCount is called for its side effect: first `a` turns hiding on, then `b`, with its own
  // setting, turns it off.
  a.HideDeletedRecs = true;
  a.RecCount();
  EXPECT_TRUE(HideDeleted());
  b.RecCount();
  EXPECT_FALSE(HideDeleted());
}

TEST_F(KsDbfTest, PackRemovesDeletedRecordsAndTheDataSetFollows) {
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  for (int i = 1; i <= 3; ++i) AppendCheck(checks, "p" + std::to_string(i), i);
  // The appends left the last check current; this goes back to p1, the record that is then marked
  // deleted.
  checks.DataSet()->First();
  ASSERT_TRUE(checks.TableDelete());
  EXPECT_TRUE(checks.Pack());
  EXPECT_EQ(checks.RecCount(), 2);
  // Packing closes the gap, so p2 is now the first record and the data set must read it anew from
  // its new place.
  checks.DataSet()->First();
  EXPECT_EQ(checks.GetCField("payee").substr(0, 2), "p2");
  // A program that has the table open keeps it from being packed.
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + Path("checks.DBF")), "ok 1 0");
  // Packing rewrites the whole table and cannot share it, so it returns false while the helper has
  // it open, and both records stay.
  EXPECT_FALSE(checks.Pack());
  EXPECT_EQ(checks.RecCount(), 2);
}

// --- Index files ---

TEST_F(KsDbfTest, OpeningErasesALeftoverSemaphoreFileAndOpensNoIndex) {
  { std::ofstream(Path("checks.@S@")) << "1234"; }
  // The leftover file was written and closed in the block above, before the component exists.
  TKsDbf checks;
  Bind(checks);
  checks.SetActive(true);
  ASSERT_TRUE(checks.Active());
  EXPECT_FALSE(std::filesystem::exists(Path("checks.@S@")));
}

TEST_F(KsDbfTest, IndexListLinesGiveSlotFileAndKey) {
  struct Case {
    std::string line;
    int slot;
    std::string file;
    std::string key;
  };
  // The first comma ends the slot and the second the file name; later commas belong to the key, as
  // in "str(id,5)". With one comma the rest is the key and the file name is empty. Without a slot
  // before a comma the whole line becomes the key, with slot 0.
  const Case cases[] = {
      {"1,orders,custno", 1, "orders", "custno"},
      {"2,orders,upper(name)+str(id,5)", 2, "orders", "upper(name)+str(id,5)"},
      {"3,orders", 3, "", "orders"},
      {",orders,custno", 0, "", ",orders,custno"},
      {"orders", 0, "", "orders"},
      {"4,,custno", 4, "", ",custno"},
      {"260, a ,k", 4, " a ", "k"},
      {"1,f," + std::string(120, 'k'), 1, "f", std::string(100, 'k')},
  };
  for (const Case& c : cases) {
    // Values are cut, not refused: slot 260 keeps its low 8 bits, 260 - 256 = 4, and a key of 120
    // characters ends at 100. Blanks around the file name stay.
    const TIndexItem item = ParseIndexItem(c.line);
    EXPECT_EQ(item.slot, c.slot) << c.line;
    EXPECT_EQ(item.fileName, c.file) << c.line;
    EXPECT_EQ(item.keyExpression, c.key) << c.line;
  }
  // Text before the first comma must be a number. The line "orders" above passes because it has no
  // comma and is taken as a key.
  EXPECT_THROW(ParseIndexItem("x,orders,custno"), std::invalid_argument);
}

}  // namespace
}  // namespace payquill
