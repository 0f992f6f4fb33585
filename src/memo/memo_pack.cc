// The memo file's part of a pack (PackMemoInto, declared in memo_module.h).
//
// The table's records are not touched: the engine hands over its packing copy of the data
// file, not yet in place. Every memo a record of the copy refers to is copied into
// "<base>.$$$" beside the memo file, and the copy's M fields are pointed at the new blocks;
// both files are flushed. The engine then moves both copies into place together (see
// engine/pack_journal.h). A failure at any step removes "<base>.$$$" and leaves the table,
// its memo file and every reference as they were.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_buffer.h"
#include "engine/file_name.h"
#include "engine/pack.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"

namespace payquill {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

std::string ReferenceText(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

bool HasMemoField(const TDbfHandle& h) {
  return std::any_of(h.fields.begin(), h.fields.end(), [&](const TFieldDesc& f) {
    return f.type == 'M' && std::size_t{f.offset} + f.length <= h.recordLength;
  });
}

}  // namespace

bool PackMemoInto(TWorkArea& area, TDbfHandle& packed, std::string* copy, std::string* memo) {
  SetErrorCode(0);
  MemoState* state = MemoStateOf(area);
  if (state == nullptr) {
    SetError(30, MemoFileName(area.dbf.fileName) + " [PackMemoFile]");
    return false;
  }
  MemoFile& old = *state->file;
  platform::Env& env = TheEngine().env();
  std::uint64_t oldSize = 0;
  if (const int code = old.file().Size(&oldSize); code != 0) {
    SetError(static_cast<std::uint16_t>(code), state->path + " [PackMemoFile]");
    return false;
  }
  const std::int64_t freeKiB = env.FreeSpaceKiB(state->path);
  if (freeKiB >= 0 && static_cast<std::uint64_t>(freeKiB) * 1024 < oldSize) {
    SetError(1012, state->path + " [PackMemoFile]");
    return false;
  }
  const std::string tempPath = ChangeExtension(state->path, "$$$");
  std::unique_ptr<MemoFile> fresh;
  if (MemoError e = MemoFile::Create(tempPath, state->mode, old.format(), old.blockSize(),
                                     BaseNamePart(area.dbf.fileName), &fresh);
      !e.ok()) {
    SetError(e.code, "Unable to create temporary file: " + tempPath + " [PackMemoFile]");
    return false;
  }
  auto fail = [&]() {
    fresh->Close();
    env.DeleteFile(tempPath);
    return false;
  };

  // The copy's records are read a chunk at a time, and a chunk is written back only when a
  // record in it took a new reference: a table without memo fields, or whose records refer
  // to no memo, is read once and not written.
  std::vector<std::uint8_t> text;
  const std::size_t len = packed.recordLength;
  const std::size_t perChunk = std::max<std::size_t>(1, kChunkBytes / len);
  std::vector<std::uint8_t> chunk;
  const bool anyMemoField = HasMemoField(packed);
  for (std::uint32_t first = 1; anyMemoField && first <= packed.recordCount;) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(perChunk, packed.recordCount - first + 1));
    chunk.resize(std::size_t{n} * len);
    const platform::IoResult io = packed.file->ReadAt(packed.RecordOffset(first), chunk);
    if (io.error != 0 || io.count != chunk.size()) {
      SetError(static_cast<std::uint16_t>(io.error != 0 ? io.error : 213),
               "File:  " + packed.fileName + "  [GetDbfRecord]");
      return fail();
    }
    bool chunkChanged = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t r = first + i;
      const auto stored = std::span(chunk).subspan(std::size_t{i} * len, len);
      std::copy(stored.begin(), stored.end(), packed.record.begin());
      if (packed.decode) packed.decode(std::span(packed.record).subspan(1));
      bool changed = false;
      for (const TFieldDesc& f : packed.fields) {
        if (f.type != 'M' || std::size_t{f.offset} + f.length > packed.record.size()) continue;
        const auto field = std::span(packed.record).subspan(f.offset, f.length);
        const std::int32_t reference = IntegerFieldValue(field);
        if (reference == 0) continue;
        const std::uint32_t block = reference < 0 ? 0u - static_cast<std::uint32_t>(reference)
                                                  : static_cast<std::uint32_t>(reference);
        if (MemoError e = old.ReadRaw(block, r, text); !e.ok()) {
          SetError(e.code, e.message);
          return fail();
        }
        if (fresh->format() == MemoFormat::kDbase3) {
          text.push_back(kMemoEnd);
          text.push_back(kMemoEnd);
        }
        std::uint32_t newBlock = 0;
        if (MemoError e = fresh->StoreBytes(text, 0, &newBlock); !e.ok()) {
          SetError(e.code, e.message);
          return fail();
        }
        const std::int64_t newReference = reference < 0 ? -std::int64_t{newBlock} : newBlock;
        const std::string newText = ReferenceText(newReference, f.length);
        std::copy(newText.begin(), newText.end(), field.begin());
        changed = true;
      }
      if (changed) {
        if (packed.encode) packed.encode(std::span(packed.record).subspan(1));
        std::copy(packed.record.begin(), packed.record.end(), stored.begin());
        chunkChanged = true;
      }
    }
    if (chunkChanged) {
      const platform::IoResult w = packed.file->WriteAt(packed.RecordOffset(first), chunk);
      if (w.error != 0 || w.count != chunk.size()) {
        SetError(static_cast<std::uint16_t>(w.error != 0 ? w.error : 101),
                 "File:  " + packed.fileName + " [Replace/Append/PutDbfRecord]");
        return fail();
      }
      packed.changeState = ChangeState::kRewritten;
    }
    first += n;
  }
  if (MemoError e = fresh->Flush(); !e.ok()) {
    SetError(e.code, e.message);
    return fail();
  }
  FlushFile(packed);
  if (ErrorCode() != 0) return fail();
  if (MemoError e = fresh->Close(); !e.ok()) {
    SetError(e.code, e.message);
    env.DeleteFile(tempPath);
    return false;
  }
  *copy = tempPath;
  *memo = state->path;
  return true;
}

bool PackMemoFile(TWorkArea& area) { return PackMemoFileOf(area); }

}  // namespace payquill
