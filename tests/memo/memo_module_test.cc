#include "memo/memo_module.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/navigation.h"
#include "engine/pack.h"
#include "engine/record_write.h"
#include "memo/memo_table_support.h"

namespace payquill {
namespace {

using testing::ReadFileBytes;
using testing::ReadNote;
using testing::ToBytes;
using testing::WriteFileBytes;
using testing::WriteNote;

class MemoModuleTest : public testing::MemoTableTest {};

TEST_F(MemoModuleTest, NewTableWithMemoFieldHasA513ByteMemoFileWhoseFirstMemoIsBlockOne) {
  CreateNotesTable("t");
  EXPECT_EQ(ReadFileBytes(Path("t.DBT")).size(), 513u);
  ASSERT_TRUE(USE(Path("t") + " exclusive"));
  ASSERT_NE(MemoStateOf(*CurrentArea()), nullptr);
  ClearRecord();
  MemoStream s;
  std::int32_t ref = 77;
  ASSERT_TRUE(AssignMemo(s, &ref));
  ASSERT_EQ(s.Rewrite(), 0);
  EXPECT_EQ(ref, 0);  // opening for writing starts a new memo
  ASSERT_EQ(s.WriteLine("one"), 0);
  ASSERT_EQ(s.WriteLine("two"), 0);
  ASSERT_EQ(s.Close(), 0);
  EXPECT_EQ(ref, 1);
  const auto file = ReadFileBytes(Path("t.DBT"));
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(std::string(file.begin() + 512, file.begin() + 524), "one\r\ntwo\r\n\x1a\x1a");
  testing::SetNoteRef(ref);
  Append();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(ReadNote(testing::NoteRef()), "one\r\ntwo");
}

TEST_F(MemoModuleTest, NewDbase4TableWritesTheDbase4Header) {
  CreateNotesTable("t4", 0x8B);
  const auto file = ReadFileBytes(Path("t4.DBT"));
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(file[0], 1);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 10), "t4");
  EXPECT_EQ(file[18], 2);
  EXPECT_EQ(file[19], 1);
  EXPECT_EQ(file[20] | (file[21] << 8), 512);
  ASSERT_TRUE(USE(Path("t4") + " exclusive"));
  EXPECT_EQ(MemoStateOf(*CurrentArea())->format, MemoFormat::kDbase4);
  const std::int32_t ref = WriteNote("alpha\rbeta");
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(ReadNote(ref), "alpha\r\nbeta");
}

TEST_F(MemoModuleTest, StreamWriteRulesAndAppend) {
  CreateNotesTable("t");
  ASSERT_TRUE(USE(Path("t") + " exclusive"));
  // CR completes a line; LF and soft returns vanish; the unfinished line is kept.
  const std::int32_t ref = WriteNote("a\r\nb\x8d\nc\rtail");
  EXPECT_EQ(ReadNote(ref), "a\r\nbc\r\ntail");
  MemoStream s;
  std::int32_t appended = ref;
  ASSERT_TRUE(AssignMemo(s, &appended));
  ASSERT_EQ(s.Append(), 0);
  ASSERT_EQ(s.Write(" more\rlast\r"), 0);
  ASSERT_EQ(s.Close(), 0);
  EXPECT_GT(appended, ref);  // dBASE III: a rewrite goes to the end
  EXPECT_EQ(ReadNote(appended), "a\r\nbc\r\ntail more\r\nlast");
  EXPECT_EQ(ReadNote(ref), "a\r\nbc\r\ntail");  // the old text stays until a pack
  // Reading delivers whole lines with their terminators; writing a read stream fails.
  MemoStream r;
  ASSERT_TRUE(AssignMemo(r, &appended));
  ASSERT_EQ(r.Reset(), 0);
  MemoLine line;
  ASSERT_EQ(r.ReadLine(&line), 0);
  EXPECT_EQ(line, (MemoLine{"a", LineEnd::kHard}));
  EXPECT_EQ(r.Write("x"), 105);
}

TEST_F(MemoModuleTest, MoreThan1024LinesIsAWriteError) {
  CreateNotesTable("t");
  ASSERT_TRUE(USE(Path("t") + " exclusive"));
  MemoStream s;
  std::int32_t ref = 0;
  ASSERT_TRUE(AssignMemo(s, &ref));
  ASSERT_EQ(s.Rewrite(), 0);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(s.WriteLine("x"), 0);
  EXPECT_EQ(s.WriteLine("one too many"), 101);
}

// A line holding the byte that ends a memo's text would be read back cut there, with every
// line after it gone: EditMemo refuses it and writes nothing.
TEST_F(MemoModuleTest, EditMemoRefusesALineHoldingTheStopByteAndWritesNothing) {
  const struct {
    std::uint8_t version;
    const char* stop;
    const char* message;
  } cases[] = {
      {0x83, "\x1a", "The text holds byte 0x1A in line 2 at column 4"},
      {0x8B, "\x1f", "The text holds byte 0x1F in line 2 at column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CreateNotesTable("s", c.version);
    ASSERT_TRUE(USE(Path("s") + " exclusive"));
    const auto before = ReadFileBytes(Path("s.DBT"));
    std::int32_t ref = 5;
    EXPECT_FALSE(EditMemo(*CurrentArea(), {{"one"}, {std::string("two") + c.stop + "three"}, {"x"}},
                          0, &ref));
    EXPECT_EQ(ErrorCode(), 1005);
    EXPECT_EQ(ErrorMsg().rfind(c.message, 0), 0u) << ErrorMsg();
    EXPECT_EQ(ref, 5);
    EXPECT_EQ(ReadFileBytes(Path("s.DBT")), before);
    // Without it the same lines are stored.
    EXPECT_TRUE(EditMemo(*CurrentArea(), {{"one"}, {"two three"}}, 0, &ref));
    EXPECT_NE(ref, 5);
    USE("");
    std::filesystem::remove(Path("s.DBF"));
    std::filesystem::remove(Path("s.DBT"));
  }
}

TEST_F(MemoModuleTest, AssignMemoNeedsATableWithAMemoFile) {
  ASSERT_TRUE(testing::CreateTable(Path("plain.DBF"), {{"NAME", 'C', 5, 0}}));
  MemoStream s;
  std::int32_t ref = 0;
  EXPECT_FALSE(AssignMemo(s, &ref));
  EXPECT_EQ(ErrorCode(), 215);
  ASSERT_TRUE(USE(Path("plain")));
  EXPECT_FALSE(AssignMemo(s, &ref));
  EXPECT_EQ(ErrorCode(), 1019);
  EXPECT_EQ(ErrorMsg(), Path("plain.DBF") + " No Memo Field [AssignMemo]");
  EXPECT_EQ(s.Reset(), 103);
}

TEST_F(MemoModuleTest, UseFailsWhenTheMemoFileIsMissingAndClosingClosesIt) {
  CreateNotesTable("t");
  std::filesystem::remove(Path("t.DBT"));
  EXPECT_FALSE(USE(Path("t")));
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_NE(ErrorMsg().find("Problem with memo"), std::string::npos);
  EXPECT_EQ(CurrentArea(), nullptr);

  CreateNotesTable("t");
  ASSERT_TRUE(USE(Path("t")));  // shared: the memo file is held deny-none
  const platform::OpenOptions denyAll{platform::Access::kReadWrite, platform::Share::kDenyAll,
                                      platform::Disposition::kOpenExisting};
  std::unique_ptr<platform::File> probe;
  EXPECT_EQ(platform::Env::Default().OpenFile(Path("t.DBT"), denyAll, &probe), 32);
  USE("");
  EXPECT_EQ(platform::Env::Default().OpenFile(Path("t.DBT"), denyAll, &probe), 0);
}

// A table copied from another system comes as "t.DBF" with "t.dbt" (and the other way
// round): the memo file is found under the other letter case of its extension.
TEST_F(MemoModuleTest, MemoFileIsFoundUnderTheOtherLetterCase) {
  struct Case {
    const char* data;
    const char* memoFound;
    const char* memoMoved;
  };
  const Case cases[] = {{"t.DBF", "t.DBT", "t.dbt"}, {"l.dbf", "l.dbt", "l.DBT"}};
  for (const Case& c : cases) {
    SetMemoVersion(0x83);
    ASSERT_TRUE(testing::CreateTable(Path(c.data), {{"NAME", 'C', 12, 0}, {"NOTE", 'M', 10, 0}}))
        << ErrorMsg();
    std::filesystem::rename(Path(c.memoFound), Path(c.memoMoved));
    ASSERT_TRUE(USE(Path(c.data) + " exclusive")) << c.data << ": " << ErrorMsg();
    ClearRecord();
    testing::SetNoteRef(WriteNote("kept"));
    Append();
    GoTop();
    EXPECT_EQ(testing::ReadNote(testing::NoteRef()), "kept") << c.data;
    USE("");
    EXPECT_FALSE(std::filesystem::exists(Path(c.memoFound))) << c.data;
    EXPECT_GT(std::filesystem::file_size(Path(c.memoMoved)), 513u) << c.data;
  }
}

TEST_F(MemoModuleTest, ReadErrorsCarryTheRecordNumber) {
  CreateNotesTable("t");
  ASSERT_TRUE(USE(Path("t") + " exclusive"));
  testing::SetNoteRef(WriteNote("x"));
  Append();
  MemoLines lines;
  EXPECT_FALSE(ReadMemo(*CurrentArea(), 9, lines));
  EXPECT_EQ(ErrorCode(), 1003);
  EXPECT_EQ(ErrorMsg(), Path("t.DBT") + " Record # 1 [GetMemo]");
  EXPECT_TRUE(ReadMemo(*CurrentArea(), -5, lines));
  EXPECT_EQ(lines, (MemoLines{{"(BLOB)", LineEnd::kNone}}));
}

TEST_F(MemoModuleTest, MemoLockHeldElsewhereFailsTheWriteWith1017) {
  CreateNotesTable("t");
  ASSERT_TRUE(USE(Path("t")));  // shared
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(platform::Env::Default().OpenFile(Path("t.DBT"), {}, &other), 0);
  ASSERT_EQ(other->LockRange(10, 1), 0);
  std::int32_t ref = 5;
  EXPECT_FALSE(EditMemo(*CurrentArea(), {{"x", LineEnd::kHard}}, 0, &ref));
  EXPECT_EQ(ErrorCode(), 1017);
  EXPECT_EQ(ref, 5);
  EXPECT_EQ(ReadFileBytes(Path("t.DBT")).size(), 513u);
  ASSERT_EQ(other->UnlockRange(10, 1), 0);
  EXPECT_TRUE(EditMemo(*CurrentArea(), {{"x", LineEnd::kHard}}, 0, &ref));
  EXPECT_EQ(ref, 1);
  // The lock was released: the other program can take it now.
  EXPECT_EQ(other->LockRange(10, 1), 0);
}

class NoSpaceEnv : public platform::FaultInjectionEnv {
 public:
  std::int64_t FreeSpaceKiB(const std::string&) override { return 0; }
};

TEST_F(MemoModuleTest, TooLittleDiskSpaceIs1004AndAFailedStreamWriteLeavesZero) {
  CreateNotesTable("t");
  ASSERT_TRUE(USE(Path("t") + " exclusive"));
  NoSpaceEnv full;
  TheEngine().SetEnv(&full);
  std::int32_t ref = 3;
  EXPECT_FALSE(EditMemo(*CurrentArea(), {{std::string(200, 'x'), LineEnd::kHard}}, 0, &ref));
  EXPECT_EQ(ErrorCode(), 1004);
  EXPECT_EQ(ref, 3);
  MemoStream s;
  ASSERT_TRUE(AssignMemo(s, &ref));
  ASSERT_EQ(s.Rewrite(), 0);
  s.Write("text\r");
  EXPECT_EQ(s.Close(), 101);
  EXPECT_EQ(ref, 0);
  TheEngine().SetEnv(&env_);
}

TEST_F(MemoModuleTest, ShortWriteLeavesTheMemoFileConsistent) {
  for (const std::uint8_t version : {0x83, 0x8B}) {
    CreateNotesTable("t", version);
    ASSERT_TRUE(USE(Path("t") + " exclusive"));
    const std::int32_t keep = WriteNote("keep");
    env_.Arm(platform::Fault(platform::FaultOp::kWrite, platform::kShortTransfer, 0, 1, ".DBT"));
    std::int32_t ref = keep;
    MemoStream s;
    ASSERT_TRUE(AssignMemo(s, &ref));
    ASSERT_EQ(s.Append(), 0);
    s.Write(std::string(1000, 'z'));
    EXPECT_EQ(s.Close(), 101);
    EXPECT_EQ(ref, keep);  // appending: the reference is unchanged
    EXPECT_EQ(ErrorCode(), 29);
    env_.ClearFaults();
    EXPECT_EQ(ReadNote(keep), "keep");
    const std::int32_t next = WriteNote("next");
    EXPECT_EQ(ReadNote(next), "next");
    USE("");
  }
}

// --- Pack ----------------------------------------------------------------------------------

class MemoPackTest : public testing::MemoTableTest,
                     public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  // Five records "r1".."r5" with memos of growing size; record 2 without a memo, record 5
  // a binary reference; each memo rewritten once so the file holds dead text.
  void Fill() {
    CreateNotesTable("t", GetParam());
    ASSERT_TRUE(USE(Path("t") + " exclusive"));
    for (int i = 1; i <= 5; ++i) {
      ClearRecord();
      testing::SetC("NAME", "r" + std::to_string(i));
      std::int32_t ref = 0;
      if (i != 2) {
        WriteNote("draft " + std::to_string(i));
        ref = WriteNote(Text(i));
      }
      testing::SetNoteRef(i == 5 ? -ref : ref);
      Append();
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    }
  }
  static std::string Text(int i) {
    std::string t;
    for (int line = 0; line < i * 3; ++line)
      t += "line " + std::to_string(line) + " of " + std::to_string(i) + "\r\n";
    return t + "end";
  }
  void ExpectTexts(std::initializer_list<int> live) {
    int r = 1;
    for (const int i : live) {
      GO(r++);
      ASSERT_EQ(testing::GetC("NAME"), "r" + std::to_string(i) + std::string(i < 10 ? 10 : 9, ' '));
      const std::int32_t ref = testing::NoteRef();
      if (i == 2) {
        EXPECT_EQ(ref, 0);
      } else if (i == 5) {
        ASSERT_LT(ref, 0);
        EXPECT_EQ(ReadNote(-ref), Text(5));
      } else {
        EXPECT_EQ(ReadNote(ref), Text(i));
      }
    }
  }
};

TEST_P(MemoPackTest, PackKeepsEveryLiveMemoAndDropsDeadText) {
  Fill();
  GO(3);
  DeleteRec();
  const auto before = ReadFileBytes(Path("t.DBT")).size();
  ASSERT_TRUE(Pack()) << ErrorMsg();
  EXPECT_LT(ReadFileBytes(Path("t.DBT")).size(), before);
  EXPECT_FALSE(std::filesystem::exists(Path("t.$$$")));
  ExpectTexts({1, 2, 4, 5});
  USE("");
  ASSERT_TRUE(USE(Path("t")));
  ExpectTexts({1, 2, 4, 5});
  // The packed file keeps working.
  GO(1);
  testing::SetNoteRef(WriteNote("after pack"));
  ASSERT_TRUE(RLock());
  Replace();
  EXPECT_EQ(ReadNote(testing::NoteRef()), "after pack");
}

TEST_P(MemoPackTest, PackLeavesTheCurrentRecordWithItsNewReference) {
  Fill();
  GO(2);
  DeleteRec();
  ASSERT_TRUE(Pack()) << ErrorMsg();
  ASSERT_EQ(RecNo(), 1);
  EXPECT_EQ(ReadNote(testing::NoteRef()), Text(1));
}

TEST_P(MemoPackTest, FailedMemoPackLeavesTheOldFileAndEveryReference) {
  // Each fault hits a different step: creating the copy, writing it, rewriting a record's
  // reference in the packed data file (the memo pack alone, on a table with nothing to
  // remove), moving the copy into place. The pack is all or nothing: the records, the
  // deleted one too, keep their memos in the old memo file.
  struct Case {
    platform::Fault fault;
    bool memoPackOnly;
  };
  const std::vector<Case> cases = {
      {platform::Fault(platform::FaultOp::kOpen, 5, 0, 1, ".$$$"), false},
      {platform::Fault(platform::FaultOp::kWrite, platform::kDiskFull, 2, 1, ".$$$"), false},
      // Writes to the packed copy: the records, the marker, the header, then the references.
      {platform::Fault(platform::FaultOp::kWrite, platform::kWriteFault, 3, 1, ".$PK"), true},
      {platform::Fault(platform::FaultOp::kRename, 5, 0, 1, ".$$$"), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Fill();
    if (!cases[i].memoPackOnly) {
      GO(1);
      DeleteRec();
    }
    const auto before = ReadFileBytes(Path("t.DBT"));
    env_.Arm(cases[i].fault);
    EXPECT_FALSE(cases[i].memoPackOnly ? PackMemoFile(*CurrentArea()) : Pack());
    EXPECT_NE(ErrorCode(), 0);
    env_.ClearFaults();
    EXPECT_FALSE(std::filesystem::exists(Path("t.$$$")));
    EXPECT_EQ(ReadFileBytes(Path("t.DBT")), before);
    USE("");
    ASSERT_TRUE(USE(Path("t") + " exclusive"));
    ExpectTexts({1, 2, 3, 4, 5});
    GO(1);
    EXPECT_EQ(Deleted(), !cases[i].memoPackOnly);
    EXPECT_FALSE(std::filesystem::exists(Path("t.$PK")));
    EXPECT_FALSE(std::filesystem::exists(Path("t.$PJ")));
    USE("");
  }
}

TEST_P(MemoPackTest, ReferenceOutsideTheFileFailsThePackWith1003) {
  Fill();
  GO(3);
  testing::SetNoteRef(4000);
  Replace();
  GO(1);
  DeleteRec();
  EXPECT_FALSE(Pack());
  EXPECT_EQ(ErrorCode(), 1003);
  EXPECT_EQ(ErrorMsg(), Path("t.DBT") + " Memo block # 4000 Record # 2 [PackMemo]");
  // Found before anything changed: the deleted record is still there.
  EXPECT_EQ(RecCount(), 5);
  GO(1);
  EXPECT_TRUE(Deleted());
  EXPECT_FALSE(std::filesystem::exists(Path("t.$PK")));
  EXPECT_FALSE(std::filesystem::exists(Path("t.$$$")));
}

// Too little free disk space for the copies of the data file and the memo file is found
// before anything is written.
TEST_P(MemoPackTest, TooLittleDiskSpaceIsFoundBeforeAnythingChanges) {
  Fill();
  GO(3);
  DeleteRec();
  USE("");
  const auto dbf = ReadFileBytes(Path("t.DBF"));
  const auto dbt = ReadFileBytes(Path("t.DBT"));
  ASSERT_TRUE(USE(Path("t") + " exclusive"));
  NoSpaceEnv full;
  TheEngine().SetEnv(&full);
  EXPECT_FALSE(Pack());
  TheEngine().SetEnv(&env_);
  EXPECT_EQ(ErrorCode(), 227);
  EXPECT_NE(ErrorMsg().find("nothing was changed"), std::string::npos) << ErrorMsg();
  EXPECT_EQ(RecCount(), 5);
  USE("");
  EXPECT_EQ(ReadFileBytes(Path("t.DBF")), dbf);
  EXPECT_EQ(ReadFileBytes(Path("t.DBT")), dbt);
  EXPECT_FALSE(std::filesystem::exists(Path("t.$PK")));
  EXPECT_FALSE(std::filesystem::exists(Path("t.$$$")));
}

// The one failure after the first move: the new memo file is in place, the packed data
// file could not be moved. The table is closed (nothing may read records against the
// wrong memo file) and its next open carries out the journal.
TEST_P(MemoPackTest, MoveFailingAfterTheMemoFileIsFinishedByTheNextOpen) {
  Fill();
  GO(3);
  DeleteRec();
  env_.Arm(platform::Fault(platform::FaultOp::kRename, 5, 0, 1, ".$PK"));
  EXPECT_FALSE(Pack());
  env_.ClearFaults();
  EXPECT_EQ(ErrorCode(), 5);
  EXPECT_NE(ErrorMsg().find("next open finishes the pack"), std::string::npos) << ErrorMsg();
  EXPECT_EQ(CurrentArea(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(Path("t.$PJ")));
  SetErrorCode(0);
  ASSERT_TRUE(USE(Path("t") + " exclusive")) << ErrorMsg();
  EXPECT_FALSE(std::filesystem::exists(Path("t.$PJ")));
  EXPECT_FALSE(std::filesystem::exists(Path("t.$PK")));
  EXPECT_FALSE(std::filesystem::exists(Path("t.$$$")));
  EXPECT_EQ(RecCount(), 4);
  ExpectTexts({1, 2, 4, 5});
}

// A journal cut short (the packer died while writing it) means no move was made: the next
// open removes it and the table is as it was; the stray copies do not disturb a new pack.
TEST_P(MemoPackTest, JournalCutShortIsRemovedAndTheTableIsAsItWas) {
  Fill();
  GO(3);
  DeleteRec();
  USE("");
  const auto dbf = ReadFileBytes(Path("t.DBF"));
  const auto dbt = ReadFileBytes(Path("t.DBT"));
  WriteFileBytes(Path("t.$PJ"), ToBytes("payquill pack journal 1\n" + Path("t.$$$") + "\n"));
  WriteFileBytes(Path("t.$$$"), ToBytes("stray"));
  WriteFileBytes(Path("t.$PK"), ToBytes("stray"));
  ASSERT_TRUE(USE(Path("t") + " exclusive")) << ErrorMsg();
  EXPECT_FALSE(std::filesystem::exists(Path("t.$PJ")));
  EXPECT_EQ(ReadFileBytes(Path("t.DBF")), dbf);
  EXPECT_EQ(ReadFileBytes(Path("t.DBT")), dbt);
  ExpectTexts({1, 2, 3, 4, 5});
  ASSERT_TRUE(Pack()) << ErrorMsg();
  ExpectTexts({1, 2, 4, 5});
  EXPECT_FALSE(std::filesystem::exists(Path("t.$$$")));
  EXPECT_FALSE(std::filesystem::exists(Path("t.$PK")));
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoPackTest, ::testing::Values(0x83, 0x8B),
                         [](const auto& info) { return info.param == 0x83 ? "dBase3" : "dBase4"; });

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

TEST_P(MemoPackTest, PackOfASharedTableKeepsItsMemosAndItsSharing) {
  Fill();
  USE("");
  ASSERT_TRUE(USE(Path("t")));  // shared
  GO(4);
  ASSERT_TRUE(RLock());
  DeleteRec();
  Unlock();
  ASSERT_TRUE(Pack()) << ErrorMsg();
  EXPECT_FALSE(IsCurrentExclusive());
  ExpectTexts({1, 2, 3, 5});
  // Shared again: another program may open the memo file, and memo writes take the lock.
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(
      platform::Env::Default().OpenFile(Path("t.DBT"),
                                        {platform::Access::kReadWrite, platform::Share::kDenyNone,
                                         platform::Disposition::kOpenExisting},
                                        &other),
      0);
  ASSERT_EQ(other->LockRange(10, 1), 0);
  EXPECT_EQ(testing::WriteNote("blocked"), -1);
  EXPECT_EQ(ErrorCode(), 1017);
}

}  // namespace
}  // namespace payquill
