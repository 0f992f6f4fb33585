/*
 * Opens, creates, reads and rewrites memo files in the dBASE III and dBASE IV layouts, where a
 * record refers to its memo by block number. Reading follows the header found at the memo itself,
 * while storing follows the format the file was opened with. dBASE III memos are always appended;
 * dBASE IV memos are rewritten in place, put into a free group or appended, and what they leave
 * goes back to a chain of free groups that starts in the file header. That header and chain are
 * read from the file again for each operation, so they must be consistent on disk between calls.
 */
#include "memo/memo_file.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/engine.h"

namespace payquill {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Read takes references as signed 32-bit numbers and treats negative ones as something other than
// a block, so no block may be numbered above this.
constexpr std::uint64_t kMaxBlock = std::numeric_limits<std::int32_t>::max();

MemoError Failure(int code, const std::string& path, std::string_view tag) {
  return {static_cast<std::uint16_t>(code), path + " [" + std::string(tag) + "]"};
}

// Reads exactly out.size() bytes; a short read is code 30.
int ReadExactly(platform::File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  const platform::IoResult r = file.ReadAt(offset, out);
  if (r.error != 0) return r.error;
  return r.count < out.size() ? 30 : 0;
}

// Writes all of `data`; a short write is code 29.
int WriteExactly(platform::File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  const platform::IoResult r = file.WriteAt(offset, data);
  if (r.error != 0) return r.error;
  return r.count < data.size() ? 29 : 0;
}

// Rounds up: with b = 512, 512 gives 1 and 513 gives 2, while a = 0 gives 0. b must not be zero.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

// Opens an existing file only, whatever disposition the caller's mode carries. *out is set only on
// success. For dBASE IV the block size comes from the file header, since every offset depends on
// it.
MemoError MemoFile::Open(const std::string& path, const platform::OpenOptions& mode,
                         MemoFormat format, std::unique_ptr<MemoFile>* out) {
  platform::OpenOptions options = mode;
  options.disposition = platform::Disposition::kOpenExisting;
  std::unique_ptr<platform::File> file;
  if (const int code = TheEngine().env().OpenFile(path, options, &file); code != 0) {
    return {static_cast<std::uint16_t>(code), "Memo file not found: " + path + " [USE]"};
  }
  std::unique_ptr<MemoFile> memo(new MemoFile(std::move(file), path, format, kDbase3BlockSize));
  if (format == MemoFormat::kDbase4) {
    Dbase4Header header;
    MemoError e = memo->ReadDbase4Header(&header);
    // Zero is let through because it is replaced by the default size below; any other size under
    // the minimum is refused.
    if (e.ok() && header.blockSize != 0 && header.blockSize < kMinBlockSize) {
      e = Failure(30, path, "USE");
    }
    // The error code is kept, but the message is replaced, so the caller sees the USE tag and not
    // that of the header read.
    if (!e.ok()) {
      memo->file_->Close();
      e.message = path + " [USE]";
      return e;
    }
    memo->blockSize_ = header.blockSize == 0 ? kDefaultBlockSize : header.blockSize;
  }
  *out = std::move(memo);
  return {};
}

// Replaces any file already at this path. The block size asked for counts for dBASE IV only; dBASE
// III has a fixed one.
MemoError MemoFile::Create(const std::string& path, const platform::OpenOptions& mode,
                           MemoFormat format, std::uint32_t blockSize, std::string_view baseName,
                           std::unique_ptr<MemoFile>* out) {
  platform::OpenOptions options = mode;
  options.disposition = platform::Disposition::kCreateAlways;
  std::unique_ptr<platform::File> file;
  if (const int code = TheEngine().env().OpenFile(path, options, &file); code != 0) {
    return {static_cast<std::uint16_t>(code), "Unable to create temporary file: " + path};
  }
  std::vector<std::uint8_t> image;
  if (format == MemoFormat::kDbase3) {
    blockSize = kDbase3BlockSize;
    // One header block plus a single end marker: StoreDbase3 recognises a file without memos by
    // exactly this length.
    image.assign(kDbase3BlockSize + 1, 0);
    EncodeDbase3Header(1, std::span(image).first<kDbase3HeaderSize>());
    image.back() = kMemoEnd;
  } else {
    // The header fills at least one whole block, so in a one-block file the first free block, 1,
    // is also the end of the file, and ReadChain finds an empty chain whose tail is 1.
    image.assign(std::max<std::size_t>(blockSize, kDbase4HeaderSize), 0);
    Dbase4Header header;
    header.firstFree = 1;
    header.blockSize = static_cast<std::uint16_t>(blockSize);
    SetDbase4BaseName(header, baseName);
    EncodeDbase4Header(header, std::span(image).first<kDbase4HeaderSize>());
  }
  // A file with a partial header is deleted, so that no later open finds it.
  if (const int code = WriteExactly(*file, 0, image); code != 0) {
    file->Close();
    TheEngine().env().DeleteFile(path);
    return Failure(code, path, "MainHeaderWrite()");
  }
  out->reset(new MemoFile(std::move(file), path, format, blockSize));
  return {};
}

// --- Reading -----------------------------------------------------------------------------

MemoError MemoFile::Read(std::int32_t reference, std::int64_t record, MemoLines& lines) {
  // Reference 0 means no memo and gives no lines, and a negative one gives a placeholder line.
  // Neither needs the file, which is why both are settled before file_ is looked at.
  lines.clear();
  if (reference == 0) return {};
  if (reference < 0) {
    lines.push_back({"(BLOB)", LineEnd::kNone});
    return {};
  }
  if (!file_) return Failure(30, path_, "GetMemo");
  std::uint64_t size = 0;
  if (const int code = file_->Size(&size); code != 0) return Failure(code, path_, "GetMemo");
  const std::uint64_t offset = std::uint64_t{static_cast<std::uint32_t>(reference)} * blockSize_;
  const MemoError invalid{1003, path_ + " Record # " + std::to_string(record) + " [GetMemo]"};
  // The zero test comes first because size - 1 would wrap around. At least two bytes must follow
  // the offset, so block 1 of a new dBASE III file, which holds only the end marker, is refused.
  if (size == 0 || offset >= size - 1) return invalid;

  MemoLineSplitter splitter(lines);
  std::array<std::uint8_t, kBlockHeaderSize> head{};
  const platform::IoResult h = file_->ReadAt(offset, head);
  if (h.error != 0) return Failure(h.error, path_, "GetMemo");
  std::uint64_t at = offset;
  std::uint64_t end = size;  // dBASE III: up to the first 0x1A or the end of the file
  bool dBase4 = false;
  // The bytes at the memo decide the layout, not format_. Without a full dBASE IV header the text
  // starts at the offset itself, so the bytes just read are read again as text.
  if (h.count == kBlockHeaderSize && IsDbase4MemoHeader(head)) {
    const std::uint32_t stored = DecodeDbase4MemoLength(head);
    // The stored length includes the block header. A smaller value would put the end before the
    // start of the text, and a larger one than the file allows would run past its end.
    if (stored < kBlockHeaderSize || offset + stored > size) return invalid;
    at = offset + kBlockHeaderSize;
    end = offset + stored;
    dBase4 = true;
  }
  std::vector<std::uint8_t> chunk(kReadChunk);
  // Reads in chunks, so a long memo needs no buffer of its own size, and stops as soon as the
  // splitter takes no more.
  while (at < end && !splitter.Full()) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    const platform::IoResult r = file_->ReadAt(at, std::span(chunk).first(want));
    if (r.error != 0) return Failure(r.error, path_, "GetMemo");
    if (r.count == 0) {
      // A dBASE IV memo states its length, so running out of bytes before it is an error.
      if (dBase4) return Failure(30, path_, "GetMemo");
      break;  // the file ended early: the text ends with it
    }
    std::span<const std::uint8_t> got(chunk.data(), r.count);
    bool stop = false;
    if (!dBase4) {
      // Only dBASE III text ends at a marker; in dBASE IV text the same byte is content, because
      // the length sets the end.
      const auto marker = std::find(got.begin(), got.end(), kMemoEnd);
      stop = marker != got.end();
      got = got.first(static_cast<std::size_t>(marker - got.begin()));
    }
    splitter.Feed(got);
    if (stop) break;
    at += r.count;
  }
  splitter.Finish();
  return {};
}

// Gets the text as stored, neither split into lines nor cut at the splitter's limit. Unlike Read,
// it treats block 0 as an error rather than an empty memo; the file header lives there.
MemoError MemoFile::ReadRaw(std::uint32_t block, std::int64_t record,
                            std::vector<std::uint8_t>& text, std::string_view tag) {
  text.clear();
  if (!file_) return Failure(30, path_, tag);
  std::uint64_t size = 0;
  if (const int code = file_->Size(&size); code != 0) return Failure(code, path_, tag);
  const std::uint64_t offset = std::uint64_t{block} * blockSize_;
  const MemoError invalid{1003, path_ + " Memo block # " + std::to_string(block) + " Record # " +
                                    std::to_string(record) + " [" + std::string(tag) + "]"};
  if (block == 0 || size == 0 || offset >= size - 1) return invalid;
  std::array<std::uint8_t, kBlockHeaderSize> head{};
  const platform::IoResult h = file_->ReadAt(offset, head);
  if (h.error != 0) return Failure(h.error, path_, tag);
  if (h.count == kBlockHeaderSize && IsDbase4MemoHeader(head)) {
    const std::uint32_t stored = DecodeDbase4MemoLength(head);
    if (stored < kBlockHeaderSize || offset + stored > size) return invalid;
    // The length was checked against the file size above, so a damaged header cannot ask for more
    // memory than the file has bytes.
    text.resize(stored - kBlockHeaderSize);
    if (const int code = ReadExactly(*file_, offset + kBlockHeaderSize, text); code != 0) {
      return Failure(code, path_, tag);
    }
    return {};
  }
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (std::uint64_t at = offset; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
    const platform::IoResult r = file_->ReadAt(at, std::span(chunk).first(want));
    if (r.error != 0) return Failure(r.error, path_, tag);
    if (r.count == 0) break;
    const auto begin = chunk.begin();
    const auto stop = std::find(begin, begin + static_cast<std::ptrdiff_t>(r.count), kMemoEnd);
    text.insert(text.end(), begin, stop);
    // The marker was found within this chunk, and nothing behind it belongs to the memo. Otherwise
    // the whole chunk was text and the next one follows.
    if (stop != begin + static_cast<std::ptrdiff_t>(r.count)) break;
    at += r.count;
  }
  return {};
}

// --- Writing -----------------------------------------------------------------------------

MemoError MemoFile::Store(const MemoLines& lines, std::uint32_t oldBlock, std::uint32_t* block) {
  *block = 0;
  // An empty dBASE III memo needs no block. For dBASE IV the call goes on, because the old group
  // may have to be freed.
  if (format_ == MemoFormat::kDbase3 && lines.empty()) return {};
  const std::vector<std::uint8_t> text = EncodeMemoText(lines, format_);
  return StoreBytes(text, oldBlock, block);
}

// Expects text already encoded for the file's format. oldBlock matters to dBASE IV only: dBASE III
// has no free chain here, so the old memo's blocks stay where they are.
MemoError MemoFile::StoreBytes(std::span<const std::uint8_t> text, std::uint32_t oldBlock,
                               std::uint32_t* block) {
  *block = 0;
  if (!file_) return Failure(6, path_, "EditMemo/CloseMemo");
  return format_ == MemoFormat::kDbase3 ? StoreDbase3(text, block)
                                        : StoreDbase4(text, oldBlock, block);
}

// Gives the number of the first block behind the file's end. A partial last block counts as used:
// 1300 bytes in blocks of 512 give 3. The minimum of 1 keeps block 0, the header, from being
// handed out.
MemoError MemoFile::SizeInBlocks(std::uint32_t* blocks, std::uint64_t* bytes) {
  std::uint64_t size = 0;
  if (const int code = file_->Size(&size); code != 0) {
    return Failure(code, path_, "EditMemo/CloseMemo");
  }
  const std::uint64_t n = std::max<std::uint64_t>(CeilDiv(size, blockSize_), 1);
  if (n > kMaxBlock) return Failure(1005, path_, "EditMemo/CloseMemo");
  *blocks = static_cast<std::uint32_t>(n);
  if (bytes != nullptr) *bytes = size;
  return {};
}

MemoError MemoFile::WriteBlocks(std::uint32_t block, std::span<const std::uint8_t> bytes,
                                std::string_view tag) {
  // Pads with zeros to whole blocks, so 600 bytes in blocks of 512 are written as 1024. All these
  // blocks must belong to the caller, as the padding overwrites them too. Empty input still fills
  // one block.
  const std::uint64_t whole =
      CeilDiv(std::max<std::size_t>(bytes.size(), 1), blockSize_) * blockSize_;
  std::vector<std::uint8_t> image(whole, 0);
  std::copy(bytes.begin(), bytes.end(), image.begin());
  if (const int code = WriteExactly(*file_, std::uint64_t{block} * blockSize_, image); code != 0) {
    return Failure(code, path_, tag);
  }
  return {};
}

// Appends in the order padding, memo, header. The header moves on only when the memo is complete,
// and the place is taken from the file's length, not from the next free block the header names.
MemoError MemoFile::StoreDbase3(std::span<const std::uint8_t> text, std::uint32_t* block) {
  std::uint64_t size = 0;
  if (const int code = file_->Size(&size); code != 0) {
    return Failure(code, path_, "NewMemoByteOffset");
  }
  // Read before anything is written, so the header can be put back; a file too short to have one
  // fails here unchanged.
  std::array<std::uint8_t, kDbase3HeaderSize> oldHeader{};
  if (const int code = ReadExactly(*file_, 0, oldHeader); code != 0) {
    return Failure(code, path_, "NewMemoByteOffset");
  }
  // NewMemoByteOffset: a new file (header and one 0x1A) takes its first memo at block 1;
  // otherwise the memo goes to the end of the file, padded to a whole block.
  std::uint64_t first = size == kDbase3BlockSize + 1 ? 1 : CeilDiv(size, kDbase3BlockSize);
  first = std::max<std::uint64_t>(first, 1);
  // With blocks of 512, a file of 1500 bytes is padded to 1536 and the memo starts at block 3. If
  // its text has 600 bytes it takes two blocks, and the header then names block 5 as next free.
  const std::uint64_t blocks = CeilDiv(text.size(), kDbase3BlockSize);
  if (first + blocks > kMaxBlock) return Failure(1005, path_, "NewMemoByteOffset");
  // On failure the file is cut back to its old length, so no half-written memo stays
  // behind it; the header is restored when its own write was what failed.
  auto undo = [&](MemoError e) {
    file_->Truncate(size);
    return e;
  };
  // A new file needs no padding: it is already one byte longer than its header block, and the
  // first memo overwrites that lone marker.
  if (const std::uint64_t padTo = first * kDbase3BlockSize; size < padTo) {
    std::vector<std::uint8_t> zeros(padTo - size, 0);
    if (const int code = WriteExactly(*file_, size, zeros); code != 0) {
      return undo(Failure(code, path_, "NewMemoByteOffset"));
    }
  }
  if (MemoError e = WriteBlocks(static_cast<std::uint32_t>(first), text, "EditMemo/CloseMemo");
      !e.ok()) {
    return undo(std::move(e));
  }
  std::array<std::uint8_t, kDbase3HeaderSize> header{};
  EncodeDbase3Header(static_cast<std::uint32_t>(first + blocks), header);
  if (const int code = WriteExactly(*file_, 0, header); code != 0) {
    // A failed write may have changed part of the header. The result of this attempt is ignored,
    // since the caller should hear of the first failure.
    WriteExactly(*file_, 0, oldHeader);
    return undo(Failure(code, path_, "MainHeaderWrite()"));
  }
  *block = static_cast<std::uint32_t>(first);
  return {};
}

MemoError MemoFile::ReadDbase4Header(Dbase4Header* header) {
  std::array<std::uint8_t, kDbase4HeaderSize> bytes{};
  if (const int code = ReadExactly(*file_, 0, bytes); code != 0) {
    return Failure(code, path_, "GroupHeader()");
  }
  *header = DecodeDbase4Header(bytes);
  return {};
}

// Writes just these four bytes, so the block size and base name in the rest of the header stay as
// they are.
MemoError MemoFile::WriteFirstFree(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  EncodeDbase3Header(value, bytes);  // the same 32-bit field at offset 0
  if (const int code = WriteExactly(*file_, 0, bytes); code != 0) {
    return Failure(code, path_, "MainHeaderWrite()");
  }
  return {};
}

// Overwrites the start of the block, so it may be called only for a block that is free or being
// freed.
MemoError MemoFile::WriteGroupHeader(std::uint32_t block, const FreeGroup& group,
                                     std::string_view tag) {
  std::array<std::uint8_t, kBlockHeaderSize> bytes{};
  EncodeFreeGroup(group, bytes);
  if (const int code = WriteExactly(*file_, std::uint64_t{block} * blockSize_, bytes); code != 0) {
    return Failure(code, path_, tag);
  }
  return {};
}

// Collects the free groups up to the first link that cannot be right. The tail is the link that
// ended the walk: in a sound file it is endBlock, and a smaller value tells callers that the chain
// is damaged there.
MemoError MemoFile::ReadChain(std::uint32_t endBlock, std::uint32_t firstFree, Chain* chain) {
  chain->groups.clear();
  std::uint32_t previous = 0;
  std::uint32_t link = firstFree;
  // Every accepted group lies strictly above the previous one and below endBlock, so the
  // walk ends after at most endBlock steps whatever the file holds.
  while (link > previous && link < endBlock) {
    std::array<std::uint8_t, kBlockHeaderSize> bytes{};
    if (const int code = ReadExactly(*file_, std::uint64_t{link} * blockSize_, bytes); code != 0) {
      if (code == 30) break;  // a group header cut off by the file's end: damaged
      return Failure(code, path_, "GroupHeader()");
    }
    // A block with a memo header is in use and must not be handed out as free.
    if (IsDbase4MemoHeader(bytes)) break;
    const FreeGroup group = DecodeFreeGroup(bytes);
    // The subtraction cannot wrap because link is below endBlock. A group of no blocks, or one
    // reaching past the file's end, ends the walk.
    if (group.blocks == 0 || group.blocks > endBlock - link) break;
    chain->groups.push_back({link, group});
    previous = link;
    link = group.next;
    // A group at 5 with 3 blocks may link to 8 or higher. A link to 6 points into the group itself
    // and ends the chain, with 6 as the tail.
    if (link < previous + group.blocks && link > previous) break;  // overlaps its own group
  }
  chain->tail = link;
  return {};
}

// Changes the link that leads to entry `index`: the header's first free block for entry 0, else
// the next field of the group before it, whose size is written back unchanged. An index equal to
// the number of groups sets the tail link. The chain in memory is not updated.
MemoError MemoFile::SetLink(const Chain& chain, std::size_t index, std::uint32_t value) {
  if (index == 0) return WriteFirstFree(value);
  const ChainEntry& prev = chain.groups[index - 1];
  return WriteGroupHeader(prev.block, {value, prev.group.blocks}, "UpdateGroupHeader()");
}

MemoError MemoFile::FreeChain(std::vector<FreeGroup>* groups, std::uint32_t* tail) {
  groups->clear();
  Dbase4Header header;
  if (MemoError e = ReadDbase4Header(&header); !e.ok()) return e;
  std::uint32_t endBlock = 0;
  if (MemoError e = SizeInBlocks(&endBlock, nullptr); !e.ok()) return e;
  Chain chain;
  if (MemoError e = ReadChain(endBlock, header.firstFree, &chain); !e.ok()) return e;
  // In these results the first field holds the group's own block, not its link to the next group.
  for (const ChainEntry& entry : chain.groups) groups->push_back({entry.block, entry.group.blocks});
  *tail = chain.tail;
  return {};
}

// Puts a run of blocks back into the chain, which stays sorted by block number, and joins it with
// free neighbours on either side. A run that overlaps a free group is left out, and the call still
// succeeds.
MemoError MemoFile::FreeBlocks(std::uint32_t block, std::uint32_t count) {
  // Lets StoreDbase4 pass a surplus of zero after a rewrite that fits exactly.
  if (count == 0) return {};
  Dbase4Header header;
  if (MemoError e = ReadDbase4Header(&header); !e.ok()) return e;
  std::uint32_t endBlock = 0;
  if (MemoError e = SizeInBlocks(&endBlock, nullptr); !e.ok()) return e;
  Chain chain;
  if (MemoError e = ReadChain(endBlock, header.firstFree, &chain); !e.ok()) return e;
  // A chain that ends below the file's end before reaching `block` is damaged there; the
  // group is then left out of it rather than linked to unknown blocks.
  std::size_t i = 0;
  while (i < chain.groups.size() && chain.groups[i].block < block) ++i;
  if (i == chain.groups.size() && chain.tail < endBlock && chain.tail <= block) return {};
  const bool hasPrev = i > 0;
  if (hasPrev) {
    const ChainEntry& prev = chain.groups[i - 1];
    if (prev.block + prev.group.blocks > block) return {};  // already free
  }
  // Without a neighbour to join, the run links to the first group above it, or to the tail when
  // there is none.
  FreeGroup merged{i < chain.groups.size() ? chain.groups[i].block : chain.tail, count};
  if (i < chain.groups.size()) {
    const ChainEntry& next = chain.groups[i];
    if (next.block < block + count) return {};  // overlaps a free group: leave it
    // Freeing blocks 8 and 9 in front of a group at 10 with 3 blocks and link 20 gives a group at
    // 8 with 5 blocks and link 20.
    if (next.block == block + count) merged = {next.group.next, count + next.group.blocks};
  }
  // The group before simply grows. Whatever links to it stays right, so this one write is enough.
  if (hasPrev && chain.groups[i - 1].block + chain.groups[i - 1].group.blocks == block) {
    const ChainEntry& prev = chain.groups[i - 1];
    return WriteGroupHeader(prev.block, {merged.next, prev.group.blocks + merged.blocks},
                            "UpdateGroupHeader()");
  }
  // The group's header is written before anything links to it. If it fails, the chain is still the
  // old one.
  if (MemoError e = WriteGroupHeader(block, merged, "UpdateGroupHeader()"); !e.ok()) return e;
  return SetLink(chain, i, block);
}

// Tries three places in turn: the old group if it is large enough, the first free group that fits,
// then the end of the file. When the memo moves, the old group is freed last, so a failure before
// that leaves the old memo for the record to refer to.
MemoError MemoFile::StoreDbase4(std::span<const std::uint8_t> text, std::uint32_t oldBlock,
                                std::uint32_t* block) {
  // The length field has 32 bits and counts the block header as well as the text.
  if (text.size() > std::numeric_limits<std::uint32_t>::max() - kBlockHeaderSize) {
    return Failure(1005, path_, "EditMemo/CloseMemo");
  }
  std::vector<std::uint8_t> image(kBlockHeaderSize + text.size() + 1);
  EncodeDbase4MemoHeader(static_cast<std::uint32_t>(text.size()),
                         std::span(image).first<kBlockHeaderSize>());
  std::copy(text.begin(), text.end(), image.begin() + kBlockHeaderSize);
  image.back() = kDbase4TextEnd;
  const std::uint32_t need = Dbase4BlocksFor(text.size(), blockSize_);

  std::uint32_t endBlock = 0;
  if (MemoError e = SizeInBlocks(&endBlock, nullptr); !e.ok()) return e;

  // The old group, when it is a memo lying wholly inside the file. Its size is what its
  // length needs, rounded up: other programs allocate no more than that.
  std::uint32_t oldBlocks = 0;
  if (oldBlock > 0 && oldBlock < endBlock) {
    std::array<std::uint8_t, kBlockHeaderSize> head{};
    // Code 30 means the file ends within the old block's header. There is then no old group to
    // reuse, but the new memo can still be stored.
    if (const int code = ReadExactly(*file_, std::uint64_t{oldBlock} * blockSize_, head);
        code != 0 && code != 30) {
      return Failure(code, path_, "GroupHeader()");
    } else if (code == 0 && IsDbase4MemoHeader(head)) {
      const std::uint32_t stored = DecodeDbase4MemoLength(head);
      const std::uint64_t blocks =
          CeilDiv(std::max<std::uint32_t>(stored, kBlockHeaderSize), blockSize_);
      // Otherwise oldBlocks stays 0, and the old group is neither reused nor freed.
      if (oldBlock + blocks <= endBlock) oldBlocks = static_cast<std::uint32_t>(blocks);
    }
  }
  if (text.empty()) {
    // An empty memo is no memo: a blank reference, as in dBASE III files, and the old
    // group goes back to the chain. (A zero-length block shows as the previous row's memo
    // in spreadsheet programs, which then save that memo into the record.)
    *block = 0;
    return oldBlocks > 0 ? FreeBlocks(oldBlock, oldBlocks) : MemoError{};
  }
  if (oldBlocks >= need) {
    // Rewritten in place; the surplus goes back to the chain.
    if (MemoError e = WriteBlocks(oldBlock, image, "EditMemo/CloseMemo"); !e.ok()) return e;
    *block = oldBlock;
    // An old group of 4 blocks at 20 with a need of 2 keeps 20 and 21 and frees 22 and 23. The
    // block number is already set, so the caller has it even if freeing fails.
    return FreeBlocks(oldBlock + need, oldBlocks - need);
  }

  Dbase4Header header;
  if (MemoError e = ReadDbase4Header(&header); !e.ok()) return e;
  Chain chain;
  if (MemoError e = ReadChain(endBlock, header.firstFree, &chain); !e.ok()) return e;
  std::size_t found = chain.groups.size();
  // Limits the search in a long chain; if none of the first groups fits, the memo is appended
  // although a later one might.
  const std::size_t searched = std::min<std::size_t>(chain.groups.size(), kMaxChainSearchSteps);
  for (std::size_t i = 0; i < searched; ++i) {
    if (chain.groups[i].group.blocks >= need) {
      found = i;
      break;
    }
  }
  std::uint32_t place = 0;
  if (found < chain.groups.size()) {
    // Unlink the group first: should the memo write then fail, its blocks are only lost
    // to reuse, never left in the chain half overwritten.
    const ChainEntry& group = chain.groups[found];
    place = group.block;
    std::uint32_t link = group.group.next;
    // Taking 2 blocks from a group of 5 at 30 leaves 3 at 32, which inherit the old link. Their
    // header is written while the whole group is still free, so a failure here leaves the chain
    // valid.
    if (group.group.blocks > need) {
      link = place + need;
      if (MemoError e = WriteGroupHeader(link, {group.group.next, group.group.blocks - need},
                                         "UpdateGroupHeader()");
          !e.ok()) {
        return e;
      }
    }
    if (MemoError e = SetLink(chain, found, link); !e.ok()) return e;
    if (MemoError e = WriteBlocks(place, image, "EditMemo/CloseMemo"); !e.ok()) return e;
  } else {
    // Added in 64 bits, so the sum cannot wrap before it is compared.
    if (std::uint64_t{endBlock} + need > kMaxBlock) {
      return Failure(1005, path_, "EditMemo/CloseMemo");
    }
    // Appended; on failure the file is cut back and the last link restored, so the chain
    // still ends at the end of the file.
    std::uint64_t oldSize = 0;
    if (const int code = file_->Size(&oldSize); code != 0) {
      return Failure(code, path_, "EditMemo/CloseMemo");
    }
    place = endBlock;
    MemoError e = WriteBlocks(place, image, "EditMemo/CloseMemo");
    if (e.ok()) {
      // The tail link moves to the new end of the file only after the memo is written.
      e = SetLink(chain, chain.groups.size(), place + need);
      if (!e.ok()) SetLink(chain, chain.groups.size(), chain.tail);
    }
    if (!e.ok()) {
      file_->Truncate(oldSize);
      return e;
    }
  }
  *block = place;
  // A damaged file can make the old "group" overlap the blocks just taken; it is then
  // not freed (freeing it would write a group header into the new memo).
  const bool overlaps = oldBlock < place + need && place < oldBlock + oldBlocks;
  // FreeBlocks reads the header and chain again, which it must, because the chain read above is
  // out of date by now.
  if (oldBlocks > 0 && !overlaps) return FreeBlocks(oldBlock, oldBlocks);
  return {};
}

MemoError MemoFile::Flush() {
  if (!file_) return {};
  if (const int code = file_->Flush(); code != 0) return Failure(code, path_, "EditMemo/CloseMemo");
  return {};
}

// The file is given up even when closing it fails, so a second Close succeeds without doing
// anything. Later reads then fail with code 30 and StoreBytes with code 6.
MemoError MemoFile::Close() {
  if (!file_) return {};
  const int code = file_->Close();
  file_.reset();
  if (code != 0) return Failure(code, path_, "USE, CloseDatabases");
  return {};
}

}  // namespace payquill
