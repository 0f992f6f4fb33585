/*
 * Checks the table engine against real files byte by byte. The image builders lay out dBASE III
 * and dBASE II tables by hand, so what the engine reads is compared with bytes it did not produce
 * itself. A typical test writes such a file, opens it into a handle, reads or writes records
 * through the handle, then compares the handle, the pending error and the bytes left on disk.
 * Errors travel through shared state rather than return values: a code that stays until it is
 * reset and a message that reading clears. Faults armed on the test environment drive the failure
 * paths, and a small table at the end covers number formatting.
 */
#include "engine/dbf_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/dbf_create.h"
#include "engine/kestrel_error.h"
#include "engine/number_text.h"
#include "engine_test_support.h"

namespace payquill {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::ToBytes;
using testing::WriteFileBytes;

// A dBASE III file: fields NAME C 10, AMT N 8 2; record length 19, header length 97.
Bytes TableImage(std::uint8_t version, std::uint32_t headerCount, int records, bool marker) {
  // The 32-byte prolog, then one 32-byte descriptor per field and the closing 0x0D: 32 + 2 * 32 +
  // 1 = 97. The count in the header and the number of records really written are separate
  // arguments, so a test can make them disagree.
  Bytes b(32, 0);
  b[0] = version;
  // The date is stored as year minus 1900, month, day, so this is 2 January 2024.
  b[1] = 124, b[2] = 1, b[3] = 2;
  // Just the low byte of the 32-bit count is set, so headerCount must stay below 256.
  b[4] = static_cast<std::uint8_t>(headerCount);
  b[8] = 97;
  b[10] = 19;
  // Descriptor layout: name from byte 0 padded with zeros, type at 11, length at 16, decimals at
  // 17.
  auto desc = [&](const char* name, char type, int len, int dec) {
    Bytes d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = static_cast<std::uint8_t>(type);
    d[16] = static_cast<std::uint8_t>(len);
    d[17] = static_cast<std::uint8_t>(dec);
    b.insert(b.end(), d.begin(), d.end());
  };
  desc("NAME", 'C', 10, 0);
  desc("AMT", 'N', 8, 2);
  b.push_back(0x0D);
  for (int r = 1; r <= records; ++r) {
    // One flag byte, 10 for NAME and 8 for AMT make 19 characters; the twentieth holds the
    // terminating zero, which is not copied to the image.
    char rec[20];
    std::snprintf(rec, sizeof rec, " name%-6d%8.2f", r, r * 1.5);
    b.insert(b.end(), rec, rec + 19);
  }
  // 0x1A is the end-of-file marker. Leaving it out lets a test see whether the engine adds one.
  if (marker) b.push_back(0x1A);
  return b;
}

class DbfFileTest : public testing::EngineTest {
 protected:
  // Returns the handle even when the open failed, so callers look at ErrorCode() or IsOpen()
  // before using it.
  TDbfHandle Open(const std::string& name) {
    TDbfHandle h;
    h.fileName = Path(name);
    OpenDBF(h);
    return h;
  }
  // The record image of the test tables: flag, NAME C 10, AMT N 8 2.
  static std::string Rec(char flag, const char* name, double amount) {
    // The widths pad but never cut: a longer name or amount gives a text over 19 characters, which
    // SetRecord then rejects.
    char rec[64];
    std::snprintf(rec, sizeof rec, "%c%-10s%8.2f", flag, name, amount);
    return rec;
  }
  // Fills the handle's record buffer without writing to disk; a Put call must follow. The handle
  // must be open, since the buffer has its record length only then. A failed assertion here leaves
  // this helper but not the calling test.
  void SetRecord(TDbfHandle& h, std::string_view text) {
    ASSERT_EQ(text.size(), h.record.size());
    std::copy(text.begin(), text.end(), h.record.begin());
  }
};

TEST_F(DbfFileTest, OpensAndReadsATable) {
  WriteFileBytes(Path("t.dbf"), TableImage(0x03, 3, 3, true));
  TDbfHandle h = Open("t.dbf");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(h.fieldCount, 2);
  ASSERT_EQ(h.fields.size(), 2u);
  EXPECT_EQ(h.fields[0].name, "NAME");
  EXPECT_EQ(h.fields[0].offset, 1);
  EXPECT_EQ(h.fields[1].name, "AMT");
  EXPECT_EQ(h.fields[1].type, 'N');
  EXPECT_EQ(h.fields[1].length, 8);
  EXPECT_EQ(h.fields[1].decimals, 2);
  // Offsets count from the start of the record, whose byte 0 is the deletion flag: 1 + 10 = 11.
  EXPECT_EQ(h.fields[1].offset, 11);
  EXPECT_EQ(h.recordCount, 3u);
  EXPECT_EQ(h.headerLength, 97);
  EXPECT_EQ(h.recordLength, 19);
  EXPECT_EQ(h.lastUpdate, "01/02/24");
  EXPECT_FALSE(h.hasMemo);
  // A table with records opens positioned on record 1.
  EXPECT_EQ(h.currentRecord, 1u);
  EXPECT_FALSE(h.eof);
  EXPECT_FALSE(h.bof);
  EXPECT_EQ(h.changeState, ChangeState::kUnchanged);
  GetDbfRecord(h, 2);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(std::string(h.record.begin(), h.record.end()), " name2         3.00");
  EXPECT_EQ(h.currentRecord, 2u);
  CloseDbf(h);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(h.IsOpen());
  EXPECT_TRUE(h.record.empty());
  EXPECT_TRUE(h.fields.empty());
  // The image carries the date 2 January 2024, so a close that rewrote the header with today's
  // date would show up here.
  EXPECT_EQ(ReadFileBytes(Path("t.dbf")), TableImage(0x03, 3, 3, true)) << "nothing changed";
}

// With no record to stand on, the position is 0 and both end flags are set together.
TEST_F(DbfFileTest, EmptyTableOpensAtEndOfFile) {
  WriteFileBytes(Path("e.dbf"), TableImage(0x03, 0, 0, true));
  TDbfHandle h = Open("e.dbf");
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.currentRecord, 0u);
  EXPECT_TRUE(h.eof);
  EXPECT_TRUE(h.bof);
}

// Acceptance and the memo flag both depend on the version byte. Of the accepted ones, 0x83 and
// 0x8B mark a table with a memo file.
TEST_F(DbfFileTest, VersionBytes) {
  struct Case {
    std::uint8_t version;
    bool opens;
    bool memo;
  };
  const Case cases[] = {{0x03, true, false},  {0x83, true, true},   {0x8B, true, true},
                        {0x43, true, false},  {0x63, true, false},  {0xF5, false, false},
                        {0x30, false, false}, {0x00, false, false}, {0x04, false, false}};
  for (const auto& c : cases) {
    WriteFileBytes(Path("v.dbf"), TableImage(c.version, 1, 1, true));
    // The code of a refused open stays set, so it is cleared before the next case.
    SetErrorCode(0);
    TDbfHandle h = Open("v.dbf");
    if (c.opens) {
      EXPECT_EQ(ErrorCode(), 0) << int{c.version};
      EXPECT_EQ(h.hasMemo, c.memo) << int{c.version};
    } else {
      EXPECT_EQ(ErrorCode(), 210) << int{c.version};
      EXPECT_EQ(GetErrorMsg(),
                Path("v.dbf") + " is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]");
      EXPECT_FALSE(h.IsOpen());
    }
  }
}

TEST_F(DbfFileTest, VersionOverridesAcceptOtherBytes) {
  WriteFileBytes(Path("v.dbf"), TableImage(0x30, 1, 1, true));
  // The first argument names an extra version byte for tables without a memo, the second one for
  // tables with a memo. Here 0x30, refused by default, is accepted first one way and then the
  // other.
  SetVersionOverride(0x30, 0);
  TDbfHandle h = Open("v.dbf");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(h.hasMemo);
  CloseDbf(h);
  SetVersionOverride(0, 0x30);
  h = Open("v.dbf");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(h.hasMemo) << "the second override marks a memo table";
}

// Each image breaks one thing, and the messages are compared to the character, uneven spacing and
// capitals included. Whatever the cause, the handle must come back closed and emptied.
TEST_F(DbfFileTest, RefusesBrokenFilesWithTheirMessages) {
  struct Case {
    const char* what;
    Bytes bytes;
    int code;
    std::string message;
  };
  Bytes headerOnly32 = TableImage(0x03, 0, 0, false);
  // The prolog alone takes 32 bytes, so this length leaves no room for a field descriptor.
  headerOnly32[8] = 32;
  Bytes shortDescriptors = TableImage(0x03, 0, 0, false);
  // 60 bytes hold the prolog and just 28 of the first descriptor's 32 bytes, so the read comes up
  // short.
  shortDescriptors.resize(60);
  Bytes badType = TableImage(0x03, 0, 0, true);
  // Skips the prolog and the NAME descriptor to reach the type byte of AMT.
  badType[32 + 32 + 11] = 'X';
  Bytes recordTooShort = TableImage(0x03, 0, 0, true);
  // The fields need 1 + 10 + 8 = 19 bytes.
  recordTooShort[10] = 18;
  Bytes headerLengthZero = TableImage(0x03, 0, 0, true);
  // Length 0 is reported as a read error with code 100, unlike length 32, which gives 210.
  headerLengthZero[8] = 0;
  const std::string f = Path("b.dbf");
  // The message about the number of fields carries the bare file name; the others carry the full
  // path.
  const Case cases[] = {
      {"20 bytes", Bytes(20, 0x03), 210,
       f + " is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {"empty file", Bytes{}, 210,
       f + " is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {"header length 32", headerOnly32, 210,
       "b.dbf is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"},
      {"descriptors cut off", shortDescriptors, 100, "Error reading " + f + " [Use/OpenDbf]"},
      {"bad type", badType, 211, "Error reading " + f + " [Use/OpenDbf]"},
      {"header length 0", headerLengthZero, 100, "Error reading " + f + " [Use/OpenDbf]"},
      {"record shorter than fields", recordTooShort, 210,
       f + " is not a dBASE database. (Record length is less than the fields need) [USE/OpenDBF]"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(f, c.bytes);
    SetErrorCode(0);
    TDbfHandle h = Open("b.dbf");
    EXPECT_EQ(ErrorCode(), c.code) << c.what;
    EXPECT_EQ(GetErrorMsg(), c.message) << c.what;
    EXPECT_FALSE(h.IsOpen()) << c.what;
    EXPECT_TRUE(h.record.empty() && h.fields.empty()) << c.what;
    EXPECT_EQ(h.changeState, ChangeState::kClosed) << c.what;
  }
}

// A bad type raises two errors in turn: one naming the field, then the general one for the open.
// Without immediate reporting GetErrorMsg() shows just the later one, so a hook is needed to see
// both.
TEST_F(DbfFileTest, BadFieldTypeIsNamedBeforeTheOpenFails) {
  Bytes bytes = TableImage(0x03, 0, 0, true);
  bytes[32 + 32 + 11] = 'x';
  WriteFileBytes(Path("b.dbf"), bytes);
  SetReportImmediately(true);
  std::vector<std::string> messages;
  // With a hook installed the open returns normally after reporting instead of halting the
  // program.
  SetErrorHook([&] { messages.push_back(ErrorMsg()); });
  Open("b.dbf");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Field: AMT [x] in " + Path("b.dbf") + " is not a valid field type");
  EXPECT_EQ(messages[1], "Error reading " + Path("b.dbf") + " [Use/OpenDbf]");
}

// A name without an extension gets ".DBF" added, in the error message as well as in the handle's
// own fileName.
TEST_F(DbfFileTest, MissingFileAndDefaultExtension) {
  TDbfHandle h = Open("nothere");
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(GetErrorMsg(), "Failure to open " + Path("nothere.DBF") + " [USE/OpenDbf]");
  WriteFileBytes(Path("here.DBF"), TableImage(0x03, 0, 0, true));
  SetErrorCode(0);
  h = Open("here");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.fileName, Path("here.DBF"));
}

TEST_F(DbfFileTest, FailedOpenWithoutImmediateReportLeavesCodeAndMessageOnce) {
  Open("missing.dbf");
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(GetErrorMsg(), "Failure to open " + Path("missing.dbf") + " [USE/OpenDbf]");
  // Reading the message consumes it, while the code stays until it is reset.
  EXPECT_EQ(GetErrorMsg(), "");
  EXPECT_EQ(ErrorCode(), 2);
}

// When errors are raised, the first one leaves OpenDBF as an exception, so the text names the
// field and the general read error never follows. The handle must still be cleaned up on that way
// out.
TEST_F(DbfFileTest, FailedOpenRaisesWithAClosedHandleWhenErrorsAreRaised) {
  Bytes bytes = TableImage(0x03, 0, 0, true);
  // The type byte of the first descriptor, NAME.
  bytes[32 + 11] = '?';
  WriteFileBytes(Path("b.dbf"), bytes);
  SetReportImmediately(true);
  SetRaiseErrors(true);
  TDbfHandle h;
  h.fileName = Path("b.dbf");
  try {
    OpenDBF(h);
    FAIL() << "no exception";
  } catch (const EKestrelError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error # 211 (Invalid database field type encountered)\r\n"
              "Field: NAME [?] in " +
                  Path("b.dbf") + " is not a valid field type");
  }
  EXPECT_FALSE(h.IsOpen());
  EXPECT_TRUE(h.fields.empty());
}

TEST_F(DbfFileTest, FailedOpenHaltsTheProgramWithTheCodeByDefault) {
  const std::string path = Path("missing.dbf");
  // The statement runs in a child process, so the halt does not end the test program. The exit
  // status is the error code itself, and the text is matched as a regular expression against
  // standard error, hence the escaped parentheses.
  EXPECT_EXIT(
      {
        SetReportImmediately(true);
        TDbfHandle h;
        h.fileName = path;
        OpenDBF(h);
      },
      ::testing::ExitedWithCode(2), "Program halted.\nError # 2 \\(File not found\\)");
}

TEST_F(DbfFileTest, AutoFixRecCountTakesTheCountFromTheFileSize) {
  // The header claims 10 records while 12 are present. After the header come 12 * 19 + 1 = 229
  // bytes, which hold 12 whole records and one byte over.
  WriteFileBytes(Path("f.dbf"), TableImage(0x03, 10, 12, true));
  TDbfHandle h = Open("f.dbf");
  // Without the option the header's count is taken as it stands.
  EXPECT_EQ(h.recordCount, 10u);
  CloseDbf(h);
  SetAutoFixRecCount(true);
  h = Open("f.dbf");
  EXPECT_EQ(h.recordCount, 12u) << "the trailing 0x1A is not a record";
  GetDbfRecord(h, 12);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(std::string(h.record.begin(), h.record.begin() + 7), " name12");
}

// Valid numbers run from 1 to the count, here 3. A refused number must leave the position where it
// was, which is why record 2 is read first.
TEST_F(DbfFileTest, RecordZeroAndCountPlusOneAreOutOfRange) {
  WriteFileBytes(Path("t.dbf"), TableImage(0x03, 3, 3, true));
  TDbfHandle h = Open("t.dbf");
  GetDbfRecord(h, 2);
  for (std::int64_t r : {std::int64_t{0}, std::int64_t{4}, std::int64_t{-1}}) {
    SetErrorCode(0);
    GetDbfRecord(h, r);
    EXPECT_EQ(ErrorCode(), 212);
    EXPECT_EQ(GetErrorMsg(), "Invalid record number = " + std::to_string(r) + " (" + Path("t.dbf") +
                                 ")  [GetDbfRecord]");
    EXPECT_EQ(h.currentRecord, 2u);
  }
  // The message shows at most six digits of the number, so 12345678 appears as 123456.
  GetDbfRecord(h, 12345678);
  EXPECT_EQ(GetErrorMsg(),
            "Invalid record number = 123456 (" + Path("t.dbf") + ")  [GetDbfRecord]");
}

TEST_F(DbfFileTest, ShortAndFailedReads) {
  Bytes bytes = TableImage(0x03, 3, 3, false);
  // The header still counts 3 records, so number 3 passes the range check and the failure comes
  // from the read, which gets 14 of 19 bytes.
  bytes.resize(bytes.size() - 5);  // record 3 cut short
  WriteFileBytes(Path("t.dbf"), bytes);
  TDbfHandle h = Open("t.dbf");
  GetDbfRecord(h, 3);
  EXPECT_EQ(ErrorCode(), 213);
  EXPECT_EQ(GetErrorMsg(), "File:  " + Path("t.dbf") + "  [GetDbfRecord]");
  EXPECT_EQ(h.currentRecord, 1u);
  // A read that fails outright gives the platform's code 30, not the 213 of a short read.
  env_.Arm({platform::FaultOp::kRead, platform::kReadFault});
  GetDbfRecord(h, 2);
  EXPECT_EQ(ErrorCode(), 30);
}

// A new table is the 97-byte header and the end marker. CreateDbf adds the ".DBF" extension, and
// the test opens the file by that name before using it.
TEST_F(DbfFileTest, CreatedTableIsHeaderLengthPlusOneBytes) {
  const TFieldDesc fields[] = {{"NAME", 'C', 10, 0}, {"AMT", 'N', 8, 2}};
  TDbfHandle h;
  CreateDbf(h, Path("c"), fields);
  const Bytes bytes = ReadFileBytes(Path("c.DBF"));
  EXPECT_EQ(bytes.size(), 97u + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  h = Open("c.DBF");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.recordCount, 0u);
}

TEST_F(DbfFileTest, TwoAppendsAndCloseWriteCountAndMarker) {
  const TFieldDesc fields[] = {{"NAME", 'C', 10, 0}, {"AMT", 'N', 8, 2}};
  TDbfHandle h;
  CreateDbf(h, Path("a"), fields);
  h = Open("a.DBF");
  // Set after the create, so the date checked below must come from the close.
  env_.SetToday({2025, 12, 31});
  SetRecord(h, Rec(' ', "first", 1.50));
  // One past the count is the usual way to ask for an append.
  PutDbfRecord(h, h.recordCount + 1);
  EXPECT_EQ(h.changeState, ChangeState::kAppended);
  SetRecord(h, Rec('*', "second", 1234.56));
  PutDbfRecord(h, 99);  // anything above the count appends
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.recordCount, 2u);
  EXPECT_EQ(h.currentRecord, 2u);
  CloseDbf(h);
  ASSERT_EQ(ErrorCode(), 0);
  const Bytes bytes = ReadFileBytes(Path("a.DBF"));
  ASSERT_EQ(bytes.size(), 97u + 2 * 19 + 1);
  // 2025 is stored as 2025 - 1900 = 125.
  EXPECT_EQ(bytes[1], 125);
  EXPECT_EQ(bytes[2], 12);
  EXPECT_EQ(bytes[3], 31);
  EXPECT_EQ(bytes[4], 2);
  // The count takes four bytes, low byte first; the upper three stay zero for 2.
  EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
  EXPECT_EQ(std::string(bytes.begin() + 97, bytes.begin() + 97 + 38),
            Rec(' ', "first", 1.5) + Rec('*', "second", 1234.56));
  EXPECT_EQ(bytes[97 + 38], 0x1A);
}

// Only an append moves the end of the file, so a rewrite refreshes the date but must not add the
// marker that this file lacks.
TEST_F(DbfFileTest, RewriteInPlaceUpdatesTheHeaderButWritesNoMarker) {
  Bytes bytes = TableImage(0x03, 2, 2, false);  // no marker on disk
  WriteFileBytes(Path("r.dbf"), bytes);
  TDbfHandle h = Open("r.dbf");
  GetDbfRecord(h, 1);
  h.record[0] = '*';
  PutDbfRecord(h, 1);
  EXPECT_EQ(h.changeState, ChangeState::kRewritten);
  CloseDbf(h);
  ASSERT_EQ(ErrorCode(), 0);
  // The whole record is written back, but with just its flag altered; apart from the header date
  // this one byte may differ.
  bytes[0 + 97] = '*';
  bytes[1] = 124, bytes[2] = 7, bytes[3] = 4;  // today's date; count stays 2
  EXPECT_EQ(ReadFileBytes(Path("r.dbf")), bytes);
}

TEST_F(DbfFileTest, DeletionFlagWriteTouchesOneByte) {
  WriteFileBytes(Path("d.dbf"), TableImage(0x03, 2, 2, true));
  TDbfHandle h = Open("d.dbf");
  GetDbfRecord(h, 2);
  // Filling the buffer with Z makes a write of more than the flag visible on disk.
  std::fill(h.record.begin(), h.record.end(), 'Z');
  h.record[0] = '*';
  PutDbfDeletionFlag(h, 2);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.changeState, ChangeState::kRewritten);
  const Bytes bytes = ReadFileBytes(Path("d.dbf"));
  // Record 2 starts at 97 + 19 = 116, and the next byte is the n of "name2".
  EXPECT_EQ(bytes[97 + 19], '*');
  EXPECT_EQ(bytes[97 + 20], 'n') << "only the flag was written";
}

// In this mode the header and the marker are brought up to date within each Put, so the state is
// back to unchanged and the file is complete before any close.
TEST_F(DbfFileTest, FlushEveryWriteKeepsTheHeaderCurrent) {
  WriteFileBytes(Path("f.dbf"), TableImage(0x03, 1, 1, true));
  SetFlushEveryWrite(true);
  TDbfHandle h = Open("f.dbf");
  SetRecord(h, Rec(' ', "more", 2.00));
  const int flushes = env_.Calls(platform::FaultOp::kFlush);
  PutDbfRecord(h, 2);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.changeState, ChangeState::kUnchanged);
  Bytes bytes = ReadFileBytes(Path("f.dbf"));
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes.size(), 97u + 2 * 19 + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  PutDbfRecord(h, 1);
  // One flush for the append and one for the rewrite.
  EXPECT_EQ(env_.Calls(platform::FaultOp::kFlush), flushes + 2);
}

// Record 3 would start at 97 + 2 * 19 = 135, exactly where the 0x1A stands. A partly written
// append therefore destroys the marker, and the engine has to put the old end of the file back.
TEST_F(DbfFileTest, ShortWriteOnAppendLeavesTheFileAsItWas) {
  WriteFileBytes(Path("s.dbf"), TableImage(0x03, 2, 2, true));
  const Bytes before = ReadFileBytes(Path("s.dbf"));
  TDbfHandle h = Open("s.dbf");
  // Moves off the opening position, so the check below tells an unmoved position from a reset one.
  GetDbfRecord(h, 2);
  SetRecord(h, Rec(' ', "third", 3.00));
  env_.Arm({platform::FaultOp::kWrite, platform::kShortTransfer});
  PutDbfRecord(h, 3);
  EXPECT_EQ(ErrorCode(), 101);
  EXPECT_EQ(GetErrorMsg(), "File:  " + Path("s.dbf") + " [Replace/Append/PutDbfRecord]");
  EXPECT_EQ(h.recordCount, 2u);
  EXPECT_EQ(h.currentRecord, 2u);
  EXPECT_EQ(h.changeState, ChangeState::kUnchanged);
  EXPECT_EQ(ReadFileBytes(Path("s.dbf")), before);
  // Since the failed append left the state unchanged, closing must not touch the header either.
  CloseDbf(h);
  EXPECT_EQ(ReadFileBytes(Path("s.dbf")), before);
}

// A full disk and a short transfer both end as 101, a write fault as 29. Rewrites have to restore
// the old record just as appends restore the old end.
TEST_F(DbfFileTest, FailedWritesGiveThePlatformCodes) {
  struct Case {
    int fault;
    int code;
    bool append;
  };
  const Case cases[] = {{platform::kDiskFull, 101, true},
                        {platform::kWriteFault, 29, true},
                        {platform::kWriteFault, 29, false},
                        {platform::kShortTransfer, 101, false}};
  for (const auto& c : cases) {
    WriteFileBytes(Path("w.dbf"), TableImage(0x03, 2, 2, true));
    const Bytes before = ReadFileBytes(Path("w.dbf"));
    SetErrorCode(0);
    TDbfHandle h = Open("w.dbf");
    // Differs from record 1 in every position but the decimal point, so bytes left behind by a
    // failed rewrite are noticed.
    SetRecord(h, Rec('*', "XXXXXXXXXX", 99999.99));
    env_.Arm({platform::FaultOp::kWrite, c.fault});
    PutDbfRecord(h, c.append ? 3 : 1);
    EXPECT_EQ(ErrorCode(), c.code) << c.fault;
    EXPECT_EQ(ReadFileBytes(Path("w.dbf")), before) << c.fault << " append " << c.append;
    EXPECT_EQ(h.recordCount, 2u);
  }
}

TEST_F(DbfFileTest, FailedFlagWriteAndFlushAndClose) {
  WriteFileBytes(Path("x.dbf"), TableImage(0x03, 2, 2, true));
  TDbfHandle h = Open("x.dbf");
  h.record[0] = '*';
  env_.Arm({platform::FaultOp::kWrite, platform::kWriteFault});
  PutDbfDeletionFlag(h, 1);
  EXPECT_EQ(ErrorCode(), 29);
  EXPECT_EQ(GetErrorMsg(), "File:  " + Path("x.dbf") + " [DeleteRec/RecallRec]");

  env_.Arm({platform::FaultOp::kFlush, platform::kWriteFault});
  FlushFile(h);
  EXPECT_EQ(ErrorCode(), 29);
  // This failure has the same code 29 as the flag write before it; the message tells them apart.
  EXPECT_EQ(GetErrorMsg(), "Unable to flush file [FlushFile]");

  // This write goes through, so the close that follows has a changed table to finish.
  PutDbfRecord(h, 1);
  env_.Arm({platform::FaultOp::kClose, 6});
  CloseDbf(h);
  EXPECT_EQ(ErrorCode(), 6);
  EXPECT_EQ(GetErrorMsg(), "File:  " + Path("x.dbf") + " [CloseDbf(" + Path("x.dbf") + ")]");
  // A failing close still gives up the handle.
  EXPECT_FALSE(h.IsOpen());
}

TEST_F(DbfFileTest, UpdateHeaderOnlyAfterChanges) {
  WriteFileBytes(Path("u.dbf"), TableImage(0x03, 2, 2, false));
  TDbfHandle h = Open("u.dbf");
  // Writes are compared with a starting count, because the environment has been counting since
  // before this point.
  const int writes = env_.Calls(platform::FaultOp::kWrite);
  UpdateHeader(h);
  EXPECT_EQ(env_.Calls(platform::FaultOp::kWrite), writes) << "unchanged: nothing written";
  SetRecord(h, Rec(' ', "three", 3.00));
  // The file began without a marker; after this append the header update supplies one.
  PutDbfRecord(h, 3);
  UpdateHeader(h);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(h.changeState, ChangeState::kUnchanged);
  // The handle's own date text follows the header, in month/day/year form.
  EXPECT_EQ(h.lastUpdate, "07/04/24");
  const Bytes bytes = ReadFileBytes(Path("u.dbf"));
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(DbfFileTest, EncodeAndDecodeHooksSeeTheBytesAfterTheFlag) {
  WriteFileBytes(Path("k.dbf"), TableImage(0x03, 1, 1, true));
  TDbfHandle h = Open("k.dbf");
  auto flip = [](std::span<std::uint8_t> bytes) {
    // Flipping one bit twice restores it, so the same function serves as encoder and decoder.
    for (auto& b : bytes) b ^= 0x20;
  };
  h.encode = flip;
  h.decode = flip;
  SetRecord(h, Rec(' ', "secret", 9.00));
  PutDbfRecord(h, 1);
  // The caller's buffer must hold plain text again after the write, although encoded bytes went to
  // disk.
  EXPECT_EQ(std::string(h.record.begin(), h.record.end()), Rec(' ', "secret", 9));
  const Bytes bytes = ReadFileBytes(Path("k.dbf"));
  EXPECT_EQ(bytes[97], ' ') << "the flag is never encoded";
  EXPECT_EQ(bytes[98], 's' ^ 0x20);
  GetDbfRecord(h, 1);
  EXPECT_EQ(std::string(h.record.begin(), h.record.end()), Rec(' ', "secret", 9));
}

// dBASE II: prolog, 32 slots of 16 bytes, 0x0D, records at 521.
Bytes Dbase2Image(int records, bool terminated) {
  // 8 bytes of prolog, 32 * 16 = 512 of slots and the final terminator make 521. Shorter field
  // lists leave the rest unused, so the records start at 521 whatever the number of fields.
  Bytes b(521, 0);
  b[0] = 0x02;
  b[1] = static_cast<std::uint8_t>(records);
  // Month, day, year, where dBASE III has the year first.
  b[3] = 5, b[4] = 6, b[5] = 85;
  b[6] = 9;  // record length: flag + C 5 + N 3 0
  // The slots are half the size of dBASE III descriptors, with length at 12 and decimals at 15.
  auto slot = [&](int i, const char* name, char type, int len, int dec) {
    std::uint8_t* s = b.data() + 8 + 16 * i;
    std::memcpy(s, name, std::strlen(name));
    s[11] = static_cast<std::uint8_t>(type);
    s[12] = static_cast<std::uint8_t>(len);
    s[15] = static_cast<std::uint8_t>(dec);
  };
  if (terminated) {
    slot(0, "CODE", 'C', 5, 0);
    slot(1, "QTY", 'N', 3, 0);
    // A 0x0D in place of the third slot's name ends the list after two fields.
    b[8 + 32] = 0x0D;
  } else {
    // All 32 slots are taken and byte 520 stays 0, so no terminator is found anywhere.
    for (int i = 0; i < 32; ++i) slot(i, "F", 'C', 1, 0);
  }
  for (int r = 1; r <= records; ++r) {
    char rec[10];
    std::snprintf(rec, sizeof rec, " AB%03d%3d", r, r);
    b.insert(b.end(), rec, rec + 9);
  }
  return b;
}

TEST_F(DbfFileTest, ReadsDbase2Files) {
  WriteFileBytes(Path("two.dbf"), Dbase2Image(3, true));
  TDbfHandle h = Open("two.dbf");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_TRUE(h.dBase2);
  EXPECT_EQ(h.headerLength, 521);
  EXPECT_EQ(h.recordLength, 9);
  EXPECT_EQ(h.recordCount, 3u);
  EXPECT_EQ(h.lastUpdate, "05/06/85");
  ASSERT_EQ(h.fields.size(), 2u);
  EXPECT_EQ(h.fields[1].name, "QTY");
  // Flag plus CODE: 1 + 5 = 6.
  EXPECT_EQ(h.fields[1].offset, 6);
  GetDbfRecord(h, 3);
  EXPECT_EQ(std::string(h.record.begin(), h.record.end()), " AB003  3");
  // The header update writes the dBASE II layout: 16-bit count, month, day, year.
  SetRecord(h, " ZZ004  4");
  PutDbfRecord(h, 4);
  CloseDbf(h);
  ASSERT_EQ(ErrorCode(), 0);
  const Bytes bytes = ReadFileBytes(Path("two.dbf"));
  EXPECT_EQ(bytes[1], 4);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 7);
  EXPECT_EQ(bytes[4], 4);
  EXPECT_EQ(bytes[5], 124);
  EXPECT_EQ(bytes[6], 9);
  // The append also writes the end marker, which the image did not have.
  EXPECT_EQ(bytes.size(), 521u + 4 * 9 + 1);
}

TEST_F(DbfFileTest, RefusesBrokenDbase2Files) {
  Bytes shortFile = Dbase2Image(0, true);
  // Cuts the file inside the slots, below the fixed 521 bytes.
  shortFile.resize(400);
  WriteFileBytes(Path("two.dbf"), shortFile);
  Open("two.dbf");
  EXPECT_EQ(ErrorCode(), 210);
  EXPECT_EQ(
      GetErrorMsg(),
      Path("two.dbf") + " is not a dBASE database.(Header is less than 521 bytes) [Use/OpenDBF]");
  WriteFileBytes(Path("two.dbf"), Dbase2Image(0, false));
  SetErrorCode(0);
  Open("two.dbf");
  EXPECT_EQ(ErrorCode(), 210);
  EXPECT_EQ(GetErrorMsg(),
            "two.dbf is not a dBASE database.(Number of fields is out of range) [Use/OpenDbf]");
}

// The open mode is a setting for later opens. The first handle denies all sharing and has to stay
// open, so the second open fails with 32, a sharing violation, although it denies nothing itself.
TEST_F(DbfFileTest, SharedOpenModeIsHonoured) {
  WriteFileBytes(Path("s.dbf"), TableImage(0x03, 1, 1, true));
  SetFileOpenMode({platform::Access::kReadWrite, platform::Share::kDenyAll,
                   platform::Disposition::kOpenExisting});
  TDbfHandle a = Open("s.dbf");
  ASSERT_EQ(ErrorCode(), 0);
  SetFileOpenMode({platform::Access::kReadWrite, platform::Share::kDenyNone,
                   platform::Disposition::kOpenExisting});
  TDbfHandle b = Open("s.dbf");
  EXPECT_EQ(ErrorCode(), 32);
  EXPECT_EQ(GetErrorMsg(), "Failure to open " + Path("s.dbf") + " [USE/OpenDbf]");
}

// A value that does not fit fills its field with asterisks instead of spilling over: 1234.5 with 2
// decimals needs 7 characters, so width 5 overflows and width 7 just fits. Values that round to
// zero lose their minus sign, as -0.001 does at 2 decimals.
TEST(NumberTextTest, FormatsNumbersIntoTheirFieldWidth) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  };
  const Case cases[] = {
      {1234.5, 5, 2, "*****"},      {1234.5, 8, 2, " 1234.50"}, {1234.5, 7, 2, "1234.50"},
      {-1.5, 6, 1, "  -1.5"},       {0.0, 5, 2, " 0.00"},       {-0.0, 5, 2, " 0.00"},
      {-0.001, 5, 2, " 0.00"},      {2.675, 6, 1, "   2.7"},    {7.0, 3, 0, "  7"},
      {1e300, 10, 2, "**********"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumberField(c.value, c.width, c.decimals), c.text) << c.value;
  }
  EXPECT_EQ(FormatIntegerField(42, 5), "   42");
  // The sign counts toward the width: 7 characters do not fit in 5.
  EXPECT_EQ(FormatIntegerField(-123456, 5), "*****");
}

}  // namespace
}  // namespace payquill
