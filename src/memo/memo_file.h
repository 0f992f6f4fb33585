// One open memo file: reading memos into lines, storing lines as memos (both allocation
// rules), and copying memos into another memo file (for the pack).
//
// A MemoFile knows nothing of work areas or locks: the memo module (memo_module.h) takes
// the memo file lock around Store and records the errors this class returns.
//
// dBASE III allocation: a memo always goes to the end of the file (padded to a whole
// block); the previous text of a rewritten memo stays until the file is packed. The
// header's next free block is set to the block after the file's end.
//
// dBASE IV allocation: a memo whose old group is large enough is rewritten in place and the
// group's surplus blocks go back to the free chain. Otherwise the chain is searched from the
// header for the first free group large enough (its surplus stays in the chain); after 100
// groups, or at the chain's end, the memo goes to the end of the file and the chain's last
// link is set to the block after it. The old group is returned to the chain only once the
// new text is written. The chain stays in ascending block order; adjacent free groups are
// merged. A chain link that is not ascending, points into a memo or past the file's end is
// treated as the end of the chain (the groups behind it are abandoned, never overwritten).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memo/memo_layout.h"
#include "memo/memo_text.h"
#include "platform/env.h"

namespace payquill {

// A failure: the engine's code and the message to record (0: success).
struct MemoError {
  std::uint16_t code = 0;
  std::string message;
  bool ok() const { return code == 0; }
};

inline constexpr int kMaxChainSearchSteps = 100;

class MemoFile {
 public:
  // Opens `path` with `mode` (disposition ignored: the file must exist). For dBASE IV the
  // header is read and the block size taken from it (0 means 512; a size below 8 is
  // refused). Failure: the platform's code, "Memo file not found: <path> [USE]".
  static MemoError Open(const std::string& path, const platform::OpenOptions& mode,
                        MemoFormat format, std::unique_ptr<MemoFile>* out);
  // Creates `path` (replacing it) as a new, empty memo file: dBASE III the 512-byte header
  // with next free block 1 and one 0x1A; dBASE IV block 0 with the 24-byte header (first
  // free block 1, `baseName`, `blockSize`) zero-padded to the block size.
  static MemoError Create(const std::string& path, const platform::OpenOptions& mode,
                          MemoFormat format, std::uint32_t blockSize, std::string_view baseName,
                          std::unique_ptr<MemoFile>* out);

  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // Reads the memo at `reference` into `lines` (replacing them): 0 gives no lines, a
  // negative reference the single line "(BLOB)". A block at or past the file's last byte:
  // code 1003, "<path> Record # <record> [GetMemo]"; so is a dBASE IV length that points
  // past the end of the file. Read failures: the platform's code (30 for a short read).
  MemoError Read(std::int32_t reference, std::int64_t record, MemoLines& lines);
  // The stored bytes of the memo at block `block` > 0: dBASE IV text by its length, else
  // the text up to the first 0x1A (or the end of the file). `tag` ends the messages.
  MemoError ReadRaw(std::uint32_t block, std::int64_t record, std::vector<std::uint8_t>& text,
                    std::string_view tag = "PackMemo");

  // Stores `lines` as a memo and sets *block to its first block. `oldBlock` is the memo's
  // current block (0: none), whose group dBASE IV may reuse. An empty memo stores nothing
  // and sets *block to 0 (a blank reference); dBASE IV gives the old group back to the
  // free chain. The caller holds the memo file lock.
  MemoError Store(const MemoLines& lines, std::uint32_t oldBlock, std::uint32_t* block);
  // Stores already encoded text (EncodeMemoText) the same way.
  MemoError StoreBytes(std::span<const std::uint8_t> text, std::uint32_t oldBlock,
                       std::uint32_t* block);

  MemoError Flush();
  // Closes the file; a close error: the platform's code, "<path> [USE, CloseDatabases]".
  MemoError Close();

  const std::string& path() const { return path_; }
  MemoFormat format() const { return format_; }
  std::uint32_t blockSize() const { return blockSize_; }
  platform::File& file() { return *file_; }
  bool IsOpen() const { return file_ != nullptr; }
  // Hands the open file over (the pack moves a new file into place this way).
  std::unique_ptr<platform::File> ReleaseFile() { return std::move(file_); }

  // The free chain of a dBASE IV file, head first, as (first block, block count) pairs,
  // walked as Store walks it. For checks and tests.
  MemoError FreeChain(std::vector<FreeGroup>* groups, std::uint32_t* tail);

 private:
  MemoFile(std::unique_ptr<platform::File> file, std::string path, MemoFormat format,
           std::uint32_t blockSize)
      : file_(std::move(file)), path_(std::move(path)), format_(format), blockSize_(blockSize) {}

  MemoError StoreDbase3(std::span<const std::uint8_t> text, std::uint32_t* block);
  MemoError StoreDbase4(std::span<const std::uint8_t> text, std::uint32_t oldBlock,
                        std::uint32_t* block);
  // Writes `bytes` at block `block`, zero-padded to whole blocks.
  MemoError WriteBlocks(std::uint32_t block, std::span<const std::uint8_t> bytes,
                        std::string_view tag);
  MemoError SizeInBlocks(std::uint32_t* blocks, std::uint64_t* bytes);

  // dBASE IV free chain.
  struct ChainEntry {
    std::uint32_t block;  // first block of the group
    FreeGroup group;
  };
  struct Chain {
    std::vector<ChainEntry> groups;  // valid groups, head first
    std::uint32_t tail = 0;          // the link value ending the chain
  };
  // Reads the chain from the header; stops at its end, at the first invalid link, or, with
  // a `limit`, once it has seen a group of at least `limit` blocks.
  MemoError ReadChain(std::uint32_t endBlock, std::uint32_t firstFree, Chain* chain);
  // Sets the link that leads to chain.groups[index] (index 0: the header) to `value`.
  MemoError SetLink(const Chain& chain, std::size_t index, std::uint32_t value);
  MemoError ReadDbase4Header(Dbase4Header* header);
  MemoError WriteFirstFree(std::uint32_t value);
  MemoError WriteGroupHeader(std::uint32_t block, const FreeGroup& group, std::string_view tag);
  // Returns the group (block, count) to the chain, merging with adjacent free groups.
  MemoError FreeBlocks(std::uint32_t block, std::uint32_t count);

  std::unique_ptr<platform::File> file_;
  std::string path_;
  MemoFormat format_;
  std::uint32_t blockSize_;
};

}  // namespace payquill
