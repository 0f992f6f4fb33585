/*
 * Creates tables from field definitions and compares the resulting data and memo files with
 * expected bytes, error codes and messages. Definitions are normalised and checked before anything
 * reaches the disk, then the data file is made, and after it the memo file if there is a memo
 * field. Faults armed in the test environment make single file operations fail, to show what is
 * left on disk at each stage. A short last part checks how file names get extensions and how memo
 * names are derived.
 */
#include "engine/dbf_create.h"

#include <gtest/gtest.h>

#include "engine/dbf_file.h"
#include "engine/file_name.h"
#include "engine_test_support.h"

namespace payquill {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class DbfCreateTest : public testing::EngineTest {};

// Builds the 32-byte field descriptor expected on disk: name from byte 0, type at 11, length at
// 16, decimals at 17. The zero fill also pads and ends the name, so a name may have at most 10
// letters if a NUL is to remain before the type.
Bytes Descriptor(std::string_view name, char type, std::uint8_t len, std::uint8_t dec) {
  Bytes d(32, 0);
  std::copy(name.begin(), name.end(), d.begin());
  d[11] = static_cast<std::uint8_t>(type);
  d[16] = len;
  d[17] = dec;
  return d;
}

TEST_F(DbfCreateTest, CreatesTheExampleTableByteForByte) {
  // The definitions are untidy on purpose: lower-case names and types, decimals on a C field, and
  // wrong or zero lengths for D, L and M. The expected descriptors show them put right, with fixed
  // lengths 8, 1 and 10 and decimals 0.
  const TFieldDesc fields[] = {
      {"name", 'c', 20, 2}, {"born", 'D', 0, 0}, {"ok", 'l', 5, 3}, {"note", 'M', 0, 0}};
  TDbfHandle h;
  CreateDbf(h, Path("people"), fields);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_FALSE(h.IsOpen());

  // The version byte 0x83 marks a table with a memo file, and 124, 7, 4 is 2024-07-04 with the
  // year counted from 1900. After four bytes of record count come the header length, 32 + 4 * 32 +
  // 1 = 161, and the record length, 1 + 20 + 8 + 1 + 10 = 40, where the leading 1 is the deletion
  // flag. Both are stored low byte first.
  Bytes expected = {0x83, 124, 7, 4, 0, 0, 0, 0, 161, 0, 40, 0};
  expected.resize(32, 0);
  expected[29] = 0x01;  // language driver: code page 437
  for (const Bytes& d : {Descriptor("NAME", 'C', 20, 0), Descriptor("BORN", 'D', 8, 0),
                         Descriptor("OK", 'L', 1, 0), Descriptor("NOTE", 'M', 10, 0)}) {
    expected.insert(expected.end(), d.begin(), d.end());
  }
  expected.push_back(0x0D);
  expected.push_back(0x1A);
  EXPECT_EQ(ReadFileBytes(Path("people.DBF")), expected);

  // The memo file starts as one 512-byte header block whose first byte gives 1 as the next free
  // block, followed by the end marker.
  Bytes memo(512, 0);
  memo[0] = 1;
  memo.push_back(0x1A);
  EXPECT_EQ(ReadFileBytes(Path("people.DBT")), memo);
}

TEST_F(DbfCreateTest, TableWithoutMemoHasVersion3AndNoMemoFile) {
  const TFieldDesc fields[] = {{" amount ", 'N', 10, 2}, {"verylongfieldname", 'C', 255, 0}};
  TDbfHandle h;
  CreateDbf(h, Path("plain.dbf"), fields);
  ASSERT_EQ(ErrorCode(), 0);
  const Bytes bytes = ReadFileBytes(Path("plain.dbf"));
  // 32 bytes of header, two descriptors of 32, the terminator and the end marker: 98 in all.
  ASSERT_EQ(bytes.size(), 32u * 2 + 34);
  EXPECT_EQ(bytes[0], 0x03);
  // The record length of 266 does not fit in one byte, so this checks the high byte as well: 10 +
  // 1 * 256.
  EXPECT_EQ(bytes[10] | (bytes[11] << 8), 1 + 10 + 255);
  EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 38), std::string("AMOUNT"));
  EXPECT_EQ(bytes[32 + 17], 2) << "N keeps its decimals";
  // The name is cut to 10 letters. The explicit length of 11 makes the comparison include the NUL
  // after them.
  EXPECT_EQ(std::string(bytes.begin() + 64, bytes.begin() + 75), std::string("VERYLONGFI\0", 11));
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_FALSE(std::filesystem::exists(Path("plain.DBT")));
}

TEST_F(DbfCreateTest, MemoVersionDbase4WritesADbase4MemoHeader) {
  SetMemoVersion(0x8B);
  const TFieldDesc fields[] = {{"note", 'M', 0, 0}};
  TDbfHandle h;
  CreateDbf(h, Path("notes"), fields);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(ReadFileBytes(Path("notes.DBF"))[0], 0x8B);
  const Bytes memo = ReadFileBytes(Path("notes.DBT"));
  // This header is exactly one block; the end marker of the other memo format is not written here.
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(memo[0], 1);
  EXPECT_EQ(std::string(memo.begin() + 8, memo.begin() + 13), "notes");
  EXPECT_EQ(memo[18], 0x02);
  EXPECT_EQ(memo[19], 0x01);
  EXPECT_EQ(memo[20] | (memo[21] << 8), 512);
}

TEST_F(DbfCreateTest, InvalidDefinitionsWriteNothing) {
  struct Case {
    std::vector<TFieldDesc> fields;
    const char* why;
  };
  // Names are compared in the form they would be stored in: trimmed, in upper case and cut to 10
  // letters. So longname_ab and LONGNAME_AC clash as LONGNAME_A. Decimals must stay below the
  // field length.
  const Case cases[] = {
      {{{"   ", 'C', 5, 0}}, "blank name"},
      {{{"a", 'C', 0, 0}}, "C of length 0"},
      {{{"a", 'N', 0, 0}}, "N of length 0"},
      {{{"a", 'X', 5, 0}}, "unknown type"},
      {{{"a", 'C', 5, 0}, {"", 'D', 8, 0}}, "second name empty"},
      {{{"name", 'C', 5, 0}, {" NAME ", 'N', 3, 0}}, "the same name twice"},
      {{{"longname_ab", 'C', 5, 0}, {"LONGNAME_AC", 'C', 5, 0}}, "equal in 10 letters"},
      {{{"a", 'N', 3, 3}}, "decimals as many as the length"},
      {{{"a", 'F', 3, 5}}, "decimals beyond the length"},
      {{}, "no fields"},
      {std::vector<TFieldDesc>(256, TFieldDesc{"a", 'L', 1, 0}), "256 fields"},
  };
  for (const auto& c : cases) {
    TDbfHandle h;
    // Clears the code left by the previous case, so the 211 checked below must come from this one.
    SetErrorCode(0);
    CreateDbf(h, Path("bad"), c.fields);
    EXPECT_EQ(ErrorCode(), 211) << c.why;
    EXPECT_EQ(GetErrorMsg(), "Invalid dBASE field definition [CreateDBF]") << c.why;
    EXPECT_FALSE(std::filesystem::exists(Path("bad.DBF"))) << c.why;
  }
}

TEST_F(DbfCreateTest, UsersFileNameIsTakenWithItsBlanks) {
  const TFieldDesc fields[] = {{"a", 'C', 5, 0}};
  TDbfHandle h;
  CreateDbfFile(h, Path(" padded .dbf"), fields);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_TRUE(std::filesystem::exists(Path(" padded .dbf")));
  // Decimals below the length are fine.
  const TFieldDesc numbers[] = {{"a", 'N', 4, 3}, {"b", 'F', 10, 9}};
  CreateDbf(h, Path("numbers"), numbers);
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
}

TEST_F(DbfCreateTest, EmptyNameIsRecordedAsCode220First) {
  SetReportImmediately(true);
  std::vector<std::pair<int, std::string>> seen;
  // The hook runs at each recorded error and so catches the 220, which the 211 that follows
  // replaces as the current code.
  SetErrorHook([&] { seen.emplace_back(ErrorCode(), ErrorMsg()); });
  const TFieldDesc fields[] = {{"", 'C', 5, 0}};
  TDbfHandle h;
  CreateDbf(h, Path("bad"), fields);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<int, std::string>{
                         220, "Empty field name [CreateDbf(" + Path("bad") + ")]"}));
  EXPECT_EQ(seen[1].first, 211);
}

TEST_F(DbfCreateTest, ShortWriteOnCreateKeepsTheOldFile) {
  const TFieldDesc fields[] = {{"a", 'C', 5, 0}};
  const Bytes old = testing::ToBytes("an older table that must survive");
  // The old content stands in for a table already in use. That it survives a failed write, with
  // one entry left in the directory, shows that the new table does not overwrite it in place.
  WriteFileBytes(Path("t.DBF"), old);
  env_.Arm({platform::FaultOp::kWrite, platform::kShortTransfer});
  TDbfHandle h;
  CreateDbf(h, Path("t"), fields);
  EXPECT_EQ(ErrorCode(), 101);
  EXPECT_EQ(GetErrorMsg(), "Error writing " + Path("t.DBF") + ". [CreateDbf]");
  EXPECT_EQ(ReadFileBytes(Path("t.DBF")), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temp left";
}

TEST_F(DbfCreateTest, DiskFullOnCreateGivesCode101) {
  const TFieldDesc fields[] = {{"a", 'C', 5, 0}};
  env_.Arm({platform::FaultOp::kWrite, platform::kDiskFull});
  TDbfHandle h;
  CreateDbf(h, Path("t"), fields);
  EXPECT_EQ(ErrorCode(), 101);
  EXPECT_FALSE(std::filesystem::exists(Path("t.DBF")));
}

TEST_F(DbfCreateTest, CreateFailureOfTheFileGivesThePlatformCode) {
  const TFieldDesc fields[] = {{"a", 'C', 5, 0}};
  TDbfHandle h;
  CreateDbf(h, Path("no/such/dir/t"), fields);
  // The text is the one for a failed write, but the code is the platform's own 2 and not the 101
  // given when the data cannot be written in full.
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(GetErrorMsg(), "Error writing " + Path("no/such/dir/t.DBF") + ". [CreateDbf]");
}

TEST_F(DbfCreateTest, MemoFileFailuresKeepTheDataFile) {
  const TFieldDesc fields[] = {{"n", 'M', 0, 0}};
  // The .DBT filter confines the fault to the memo file. The data file comes first and is already
  // complete by then, so it stays when the memo file cannot be made.
  env_.Arm({platform::FaultOp::kOpen, 5, 0, 1, ".DBT"});
  TDbfHandle h;
  CreateDbf(h, Path("m"), fields);
  EXPECT_EQ(ErrorCode(), 5);
  EXPECT_EQ(GetErrorMsg(), "Cannot create memo file " + Path("m.DBT") + " [CreateDbf]");
  EXPECT_TRUE(std::filesystem::exists(Path("m.DBF")));

  // Resets the 5 from the first failure before the second one, where the memo file can be opened
  // but not written.
  SetErrorCode(0);
  env_.Arm({platform::FaultOp::kWrite, platform::kWriteFault, 0, 1, ".DBT"});
  CreateDbf(h, Path("m"), fields);
  EXPECT_EQ(ErrorCode(), 29);
  EXPECT_EQ(GetErrorMsg(), Path("m.DBT") + " [CreateDbf]");
}

TEST_F(DbfCreateTest, TableHeldOpenWithASharingModeIsNotReplaced) {
  const TFieldDesc fields[] = {{"a", 'C', 5, 0}};
  TDbfHandle h;
  CreateDbf(h, Path("t"), fields);
  ASSERT_EQ(ErrorCode(), 0);
  const Bytes before = ReadFileBytes(Path("t.DBF"));
  // The holder has to stay open until the second CreateDbf has returned. Even though it denies
  // others nothing, replacing the table fails with 32, a sharing violation, and the file keeps its
  // old bytes.
  std::unique_ptr<platform::File> holder;
  ASSERT_EQ(
      platform::Env::Default().OpenFile(Path("t.DBF"),
                                        {platform::Access::kReadWrite, platform::Share::kDenyNone,
                                         platform::Disposition::kOpenExisting},
                                        &holder),
      0);
  const TFieldDesc other[] = {{"b", 'N', 5, 0}};
  CreateDbf(h, Path("t"), other);
  EXPECT_EQ(ErrorCode(), 32);
  EXPECT_EQ(ReadFileBytes(Path("t.DBF")), before);
}

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

// Only a dot in the last part of the path counts as an extension, so /a.b/checks still gets .DBF.
// The memo name changes just the last letter of the extension and keeps its case: dbf gives dbt
// and Dbf gives Dbt. A name without an extension gets .DBT.
TEST(FileNameTest, ExtensionsAndMemoNames) {
  EXPECT_EQ(WithDefaultExtension("checks", "DBF"), "checks.DBF");
  EXPECT_EQ(WithDefaultExtension("checks.dbf", "DBF"), "checks.dbf");
  EXPECT_EQ(WithDefaultExtension("/a.b/checks", "DBF"), "/a.b/checks.DBF");
  EXPECT_EQ(MemoFileName("/x/checks.DBF"), "/x/checks.DBT");
  EXPECT_EQ(MemoFileName("/x/checks.dbf"), "/x/checks.dbt");
  EXPECT_EQ(MemoFileName("/x/checks.Dbf"), "/x/checks.Dbt");
  EXPECT_EQ(MemoFileName("/x.y/checks"), "/x.y/checks.DBT");
  EXPECT_EQ(FileNamePart("/x/checks.DBF"), "checks.DBF");
  EXPECT_EQ(BaseNamePart("/x/checks.DBF"), "checks");
}

}  // namespace
}  // namespace payquill
