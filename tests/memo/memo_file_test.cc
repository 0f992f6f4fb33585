/*
 * Checks MemoFile through files on disk: dBASE III, where a rewritten memo is appended, and dBASE
 * IV, where blocks are reused through a chain of free groups. The fixture's helpers create t.dbt
 * and store and read lines, and the tests compare the results with raw bytes, block numbers and
 * the chain. Two tests patch the bytes while the MemoFile is open, so its next call must work from
 * the disk. A line stored here costs its length plus 2 for CR LF; dBASE III adds 2 end bytes per
 * memo, dBASE IV an 8-byte header. That sum, rounded up to whole blocks, gives the block numbers
 * expected. The closing suite makes a store fail part-way.
 */
#include "memo/memo_file.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine_test_support.h"
#include "memo/memo_test_support.h"

namespace payquill {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

const platform::OpenOptions kPlain{platform::Access::kReadWrite, platform::Share::kCompat,
                                   platform::Disposition::kOpenExisting};

// The last line gets a hard end too, so its CR LF is stored and counts towards the size. A text
// read without a final line break ends in kNone instead and would not compare equal to this.
MemoLines Lines(std::initializer_list<std::string> texts) {
  MemoLines lines;
  for (const auto& t : texts) lines.push_back({t, LineEnd::kHard});
  return lines;
}

class MemoFileTest : public testing::EngineTest {
 protected:
  std::unique_ptr<MemoFile> Create(MemoFormat format, std::uint32_t blockSize = 512) {
    std::unique_ptr<MemoFile> memo;
    EXPECT_TRUE(MemoFile::Create(Path("t.dbt"), kPlain, format, blockSize, "T", &memo).ok());
    return memo;
  }
  // An old block of 0 means there is no earlier memo to replace. The result is the block the text
  // now starts at, which can differ from old.
  std::uint32_t Store(MemoFile& memo, const MemoLines& lines, std::uint32_t old = 0) {
    std::uint32_t block = 0;
    const MemoError e = memo.Store(lines, old, &block);
    EXPECT_TRUE(e.ok()) << e.message;
    return block;
  }
  // The reference is signed because negative values are legal input. The 1 is the record number,
  // which shows up in error messages.
  MemoLines Read(MemoFile& memo, std::int32_t ref) {
    MemoLines lines;
    const MemoError e = memo.Read(ref, 1, lines);
    EXPECT_TRUE(e.ok()) << e.message;
    return lines;
  }
  // Joins the lines again, for texts over 254 characters: 700 come back as lines of 254, 254 and
  // 192, which would not equal the single line stored.
  std::string Text(MemoFile& memo, std::uint32_t ref) {
    return JoinMemoLines(Read(memo, static_cast<std::int32_t>(ref)));
  }
  // The chain must be ascending, non-overlapping and end at or beyond the file's end.
  std::vector<FreeGroup> CheckedChain(MemoFile& memo) {
    // FreeChain gives the groups and, in tail, the block where the chain ends. Groups may touch
    // without failing here; the tests that expect a merge check the number of groups themselves.
    // With no groups only the tail is checked.
    std::vector<FreeGroup> groups;
    std::uint32_t tail = 0;
    EXPECT_TRUE(memo.FreeChain(&groups, &tail).ok());
    std::uint64_t size = 0;
    memo.file().Size(&size);
    EXPECT_GE(std::uint64_t{tail} * memo.blockSize(), size) << "chain does not reach the end";
    for (std::size_t i = 1; i < groups.size(); ++i) {
      EXPECT_GE(groups[i].next, groups[i - 1].next + groups[i - 1].blocks);
    }
    return groups;  // (first block in .next, count in .blocks)
  }
};

// The new file is one byte longer than its 512-byte header block. Block 1 starts at offset 512, so
// the first memo overwrites that byte, and its 12 bytes are padded with zeros to 1024.
TEST_F(MemoFileTest, NewDbase3FileTakesItsFirstMemoAtBlockOne) {
  auto memo = Create(MemoFormat::kDbase3);
  EXPECT_EQ(ReadFileBytes(Path("t.dbt")).size(), 513u);
  EXPECT_EQ(Store(*memo, Lines({"one", "two"})), 1u);
  const Bytes file = ReadFileBytes(Path("t.dbt"));
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 524),
            testing::ToBytes("one\r\ntwo\r\n\x1a\x1a"));
  EXPECT_TRUE(std::all_of(file.begin() + 524, file.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(file[0], 2);  // next free block
  EXPECT_EQ(Read(*memo, 1), Lines({"one", "two"}));
}

// The old block passed in does not bring reuse: block 1 stays readable, the second memo fills
// blocks 2 and 3, and the third goes to 4. That leaves 5 as the next free block, and the file ends
// exactly there.
TEST_F(MemoFileTest, RewritingADbase3MemoAppendsAndKeepsTheOldText) {
  auto memo = Create(MemoFormat::kDbase3);
  const std::uint32_t first = Store(*memo, Lines({"first"}));
  const std::uint32_t second = Store(*memo, Lines({std::string(600, 'z')}), first);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(Store(*memo, Lines({"third"}), second), 4u);  // 600 + 4 bytes take two blocks
  EXPECT_EQ(Read(*memo, 1), Lines({"first"}));
  EXPECT_EQ(ReadFileBytes(Path("t.dbt")).size(), 5u * 512);
  EXPECT_EQ(ReadFileBytes(Path("t.dbt"))[0], 5);
}

TEST_F(MemoFileTest, Dbase3MemoWithoutLinesIsNotWritten) {
  auto memo = Create(MemoFormat::kDbase3);
  EXPECT_EQ(Store(*memo, {}), 0u);
  EXPECT_EQ(ReadFileBytes(Path("t.dbt")).size(), 513u);
}

// The file has 1024 bytes, blocks 0 and 1, so reference 2 is the first one past the end. The
// largest reference gives an offset beyond 32 bits and must end in the same error.
TEST_F(MemoFileTest, ReferencesZeroNegativeAndPastTheEnd) {
  auto memo = Create(MemoFormat::kDbase3);
  Store(*memo, Lines({"x"}));
  EXPECT_TRUE(Read(*memo, 0).empty());
  EXPECT_EQ(Read(*memo, -5), (MemoLines{{"(BLOB)", LineEnd::kNone}}));
  MemoLines lines;
  const MemoError e = memo->Read(2, 7, lines);
  EXPECT_EQ(e.code, 1003);
  EXPECT_EQ(e.message, Path("t.dbt") + " Record # 7 [GetMemo]");
  EXPECT_EQ(memo->Read(0x7FFFFFFF, 1, lines).code, 1003);
}

TEST_F(MemoFileTest, ThreeHundredCharacterLineReadsBackAsTwoLines) {
  auto memo = Create(MemoFormat::kDbase3);
  const std::uint32_t block = Store(*memo, Lines({std::string(300, 'q')}));
  const MemoLines lines = Read(*memo, static_cast<std::int32_t>(block));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.size(), 254u);
  EXPECT_EQ(lines[1].text.size(), 46u);
}

TEST_F(MemoFileTest, Dbase3TextEndsAtTheFirstEndByteOrTheEndOfTheFile) {
  Bytes file(512, 0);
  file[0] = 3;
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the b
  // and e of "beta" would become part of \x1a.
  const Bytes a = testing::ToBytes(
      "alpha\x1a"
      "beta");
  file.insert(file.end(), a.begin(), a.end());
  file.resize(1024, 0);
  const Bytes b = testing::ToBytes("no end byte");
  // Nothing is padded after this, so the file stops in the middle of block 2 and only its end can
  // end the text.
  file.insert(file.end(), b.begin(), b.end());
  WriteFileBytes(Path("x.dbt"), file);
  std::unique_ptr<MemoFile> memo;
  ASSERT_TRUE(MemoFile::Open(Path("x.dbt"), kPlain, MemoFormat::kDbase3, &memo).ok());
  EXPECT_EQ(Read(*memo, 1), (MemoLines{{"alpha", LineEnd::kNone}}));
  EXPECT_EQ(Read(*memo, 2), (MemoLines{{"no end byte", LineEnd::kNone}}));
}

TEST_F(MemoFileTest, NewDbase4FileAndItsMemoLayout) {
  auto memo = Create(MemoFormat::kDbase4);
  EXPECT_EQ(Store(*memo, Lines({"one", "two"})), 1u);
  const Bytes file = ReadFileBytes(Path("t.dbt"));
  ASSERT_EQ(file.size(), 1024u);
  // The length in bytes 4 to 7 of the block counts the header as well: 8 + 10 bytes of text = 18.
  EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 528),
            (Bytes{0xFF, 0xFF, 0x08, 0x00, 18, 0, 0, 0, 'o', 'n', 'e', 13, 10, 't', 'w', 'o'}));
  EXPECT_EQ(file[0], 2);  // the chain is empty: first block beyond the used part
  // The last two of these bytes are the block size, low byte first: 0 + 2 * 256 = 512.
  EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), (Bytes{2, 1, 0, 2}));
  EXPECT_EQ(Read(*memo, 1), Lines({"one", "two"}));
}

TEST_F(MemoFileTest, Dbase4MemoGrowsAndShrinksInItsGroupAndReturnsSurplus) {
  auto memo = Create(MemoFormat::kDbase4);
  // 2000 + 2 + 8 = 2010 bytes, so blocks 1 to 4; b behind them keeps the blocks freed later away
  // from the end of the file.
  const std::uint32_t a = Store(*memo, Lines({std::string(2000, 'a')}));  // 4 blocks
  const std::uint32_t b = Store(*memo, Lines({"b"}));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 5u);
  // Shrinks to one block: the three behind it become free.
  EXPECT_EQ(Store(*memo, Lines({"small"}), a), a);
  auto chain = CheckedChain(*memo);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].next, 2u);  // first block of the group
  EXPECT_EQ(chain[0].blocks, 3u);
  // Grows into two blocks: still at a, since a's own group of one block is too small the
  // new text takes the free group 2..4 and a becomes free again.
  const std::uint32_t grown = Store(*memo, Lines({std::string(700, 'g')}), a);
  EXPECT_EQ(grown, 2u);
  chain = CheckedChain(*memo);
  // Blocks 1 and 4 stay separate groups because the grown memo lies between them in 2 and 3.
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].next, 1u);
  EXPECT_EQ(chain[0].blocks, 1u);
  EXPECT_EQ(chain[1].next, 4u);
  EXPECT_EQ(chain[1].blocks, 1u);
  EXPECT_EQ(Text(*memo, grown), std::string(700, 'g'));
  EXPECT_EQ(Read(*memo, static_cast<std::int32_t>(b)), Lines({"b"}));
  // A memo that fits its group (two blocks) is rewritten in place.
  EXPECT_EQ(Store(*memo, Lines({std::string(900, 'h')}), grown), grown);
  EXPECT_EQ(ReadFileBytes(Path("t.dbt")).size(), 6u * 512);  // nothing appended
}

TEST_F(MemoFileTest, Dbase4FreedNeighboursMergeAndTheChainStaysAscending) {
  auto memo = Create(MemoFormat::kDbase4);
  std::vector<std::uint32_t> blocks;
  // Each memo takes 610 bytes, two blocks, so they start at 1, 3, 5, 7, 9 and 11. The 1510-byte
  // replacements need three blocks and fit none of the two-block groups freed on the way.
  for (int i = 0; i < 6; ++i) blocks.push_back(Store(*memo, Lines({std::string(600, 'a' + i)})));
  // Free 5, 1, 3 by rewriting them as larger memos (they move to the end).
  for (const int i : {4, 0, 2}) Store(*memo, Lines({std::string(1500, 'z')}), blocks[i]);
  auto chain = CheckedChain(*memo);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].next, blocks[0]);
  EXPECT_EQ(chain[1].next, blocks[2]);
  EXPECT_EQ(chain[2].next, blocks[4]);
  // Freeing 2 joins 1, 2 and 3 into one group of six blocks.
  Store(*memo, Lines({std::string(1500, 'y')}), blocks[1]);
  // Six free blocks show that the new text is placed before the old blocks are released. In the
  // other order the three-block text would have landed in the merged group.
  chain = CheckedChain(*memo);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].next, blocks[0]);
  EXPECT_EQ(chain[0].blocks, 6u);
  // A new memo of three blocks takes the front of it.
  EXPECT_EQ(Store(*memo, Lines({std::string(1100, 'n')})), blocks[0]);
  chain = CheckedChain(*memo);
  EXPECT_EQ(chain[0].next, blocks[0] + 3);
  EXPECT_EQ(chain[0].blocks, 3u);
  // The memos next to the freed groups must have survived the merging and splitting.
  EXPECT_EQ(Text(*memo, blocks[3]), std::string(600, 'd'));
  EXPECT_EQ(Text(*memo, blocks[5]), std::string(600, 'f'));
}

// Open is given no block size, so after the reopening 64 can only have come from the file.
TEST_F(MemoFileTest, Dbase4BlockSizeComesFromTheHeader) {
  auto created = Create(MemoFormat::kDbase4, 64);
  created->Close();
  std::unique_ptr<MemoFile> memo;
  ASSERT_TRUE(MemoFile::Open(Path("t.dbt"), kPlain, MemoFormat::kDbase4, &memo).ok());
  EXPECT_EQ(memo->blockSize(), 64u);
  EXPECT_EQ(Store(*memo, Lines({std::string(100, 'x')})), 1u);
  EXPECT_EQ(Store(*memo, Lines({"y"})), 3u);  // 110 + 8 bytes take two blocks of 64
  EXPECT_EQ(Read(*memo, 3), Lines({"y"}));
}

TEST_F(MemoFileTest, Dbase4LengthThatLiesIsAnInvalidAddress) {
  auto memo = Create(MemoFormat::kDbase4);
  Store(*memo, Lines({"text"}));
  Bytes file = ReadFileBytes(Path("t.dbt"));
  file[516] = 0xFF;  // length 0x...FF: far past the end
  file[517] = 0xFF;
  WriteFileBytes(Path("t.dbt"), file);
  MemoLines lines;
  EXPECT_EQ(memo->Read(1, 1, lines).code, 1003);
  // The first length broke the upper bound; 3 breaks the lower one, since the length includes 8
  // header bytes. Subtracting the header unchecked would give a negative or huge text length.
  file[516] = 3;  // shorter than its own header
  file[517] = 0;
  WriteFileBytes(Path("t.dbt"), file);
  EXPECT_EQ(memo->Read(1, 1, lines).code, 1003);
}

TEST_F(MemoFileTest, Dbase4BrokenChainIsCutNotFollowed) {
  auto memo = Create(MemoFormat::kDbase4);
  const std::uint32_t a = Store(*memo, Lines({std::string(1000, 'a')}));
  const std::uint32_t b = Store(*memo, Lines({"b"}));
  // The header's chain head points into memo b: following it would overwrite b.
  Bytes file = ReadFileBytes(Path("t.dbt"));
  // One byte is enough, as the block numbers here are far below 256.
  file[0] = static_cast<std::uint8_t>(b);
  WriteFileBytes(Path("t.dbt"), file);
  const std::uint32_t c = Store(*memo, Lines({"c"}));
  EXPECT_GT(c, b);
  EXPECT_EQ(Read(*memo, static_cast<std::int32_t>(b)), Lines({"b"}));
  CheckedChain(*memo);
  // A chain that loops back is cut where it stops ascending.
  Store(*memo, Lines({std::string(2000, 'x')}), a);  // frees a's blocks
  file = ReadFileBytes(Path("t.dbt"));
  // A free group starts with the number of the next one, low byte first. A walk without a check
  // for ascending numbers would never leave this group.
  file[512 * a] = static_cast<std::uint8_t>(a);  // the group links to itself
  WriteFileBytes(Path("t.dbt"), file);
  // 3010 bytes need six blocks, more than a's two, so the search has to go past the damaged link
  // and place the memo behind c.
  EXPECT_GT(Store(*memo, Lines({std::string(3000, 'y')})), c);
  CheckedChain(*memo);
}

struct WriteFaultCase {
  MemoFormat format;
  platform::FaultOp op;
  int skip;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from MemoFileTest.
class MemoFileFaultTest : public MemoFileTest,
                          public ::testing::WithParamInterface<WriteFaultCase> {};

// A store that fails part-way leaves a file that reads and stores correctly afterwards.
TEST_P(MemoFileFaultTest, FailedStoreLeavesTheFileConsistent) {
  const WriteFaultCase c = GetParam();
  auto memo = Create(c.format);
  const std::uint32_t keep = Store(*memo, Lines({"keep me"}));
  const std::uint32_t big = Store(*memo, Lines({std::string(1500, 'b')}));
  // This memo sits behind big, so in dBASE IV the two blocks freed next (3 and 4) lie inside the
  // file. The 3000-character text needs six and cannot use them.
  Store(*memo, Lines({"tail"}));
  Store(*memo, Lines({"x"}), big);  // dBASE IV: frees part of big's group
  // The fault is armed only after the setup and cleared before the checks, so it can hit nothing
  // but the one store.
  env_.Arm(platform::Fault(c.op, platform::kDiskFull, c.skip, 1, "t.dbt"));
  std::uint32_t block = 0;
  const MemoError failed = memo->Store(Lines({std::string(3000, 'f')}), 0, &block);
  env_.ClearFaults();
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(block, 0u);
  EXPECT_EQ(Read(*memo, static_cast<std::int32_t>(keep)), Lines({"keep me"}));
  const std::uint32_t after = Store(*memo, Lines({"after"}));
  EXPECT_EQ(Read(*memo, static_cast<std::int32_t>(after)), Lines({"after"}));
  EXPECT_EQ(Read(*memo, static_cast<std::int32_t>(keep)), Lines({"keep me"}));
  if (c.format == MemoFormat::kDbase4) CheckedChain(*memo);
}

// Read faults are listed for dBASE IV only, whose store has a free chain to read.
INSTANTIATE_TEST_SUITE_P(
    Faults, MemoFileFaultTest,
    ::testing::Values(WriteFaultCase{MemoFormat::kDbase3, platform::FaultOp::kWrite, 0},
                      WriteFaultCase{MemoFormat::kDbase3, platform::FaultOp::kWrite, 1},
                      WriteFaultCase{MemoFormat::kDbase3, platform::FaultOp::kSize, 0},
                      WriteFaultCase{MemoFormat::kDbase4, platform::FaultOp::kWrite, 0},
                      WriteFaultCase{MemoFormat::kDbase4, platform::FaultOp::kWrite, 1},
                      WriteFaultCase{MemoFormat::kDbase4, platform::FaultOp::kSize, 0},
                      WriteFaultCase{MemoFormat::kDbase4, platform::FaultOp::kRead, 0},
                      WriteFaultCase{MemoFormat::kDbase4, platform::FaultOp::kRead, 1}));

}  // namespace
}  // namespace payquill
