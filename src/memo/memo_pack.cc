// The memo file's pack (PackMemoFile, declared in memo_module.h).
//
// Order of work, chosen so that a failure at any step leaves the old memo file in place
// and every record's reference valid:
//   1. every memo a record refers to is copied into "<base>.$$$", which is flushed;
//   2. the records' M fields are rewritten to the new block numbers (on failure the
//      records already rewritten get their old text back);
//   3. "<base>.$$$" is renamed over the memo file (on failure: as in 2).
// Between 2 and 3 the records refer to a file not yet in place; a crash exactly there is
// the one window this order cannot close.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_buffer.h"
#include "engine/file_name.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"

namespace payquill {
namespace {

// One M field whose reference changes.
struct NewReference {
  std::uint32_t record;
  std::size_t offset;  // of the field in the record image
  std::size_t length;
  std::string oldText;
  std::string newText;
};

std::string ReferenceText(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

// Writes `pick(change)` into the M fields of the records in `changes` (grouped by record,
// in order). Returns the number of changes written; stops at the first error (recorded).
std::size_t RewriteReferences(TDbfHandle& h, const std::vector<NewReference>& changes,
                              bool useNew) {
  std::size_t done = 0;
  while (done < changes.size()) {
    const std::uint32_t r = changes[done].record;
    GetDbfRecord(h, r);
    if (ErrorCode() != 0) return done;
    std::size_t end = done;
    for (; end < changes.size() && changes[end].record == r; ++end) {
      const NewReference& c = changes[end];
      const std::string& text = useNew ? c.newText : c.oldText;
      std::copy(text.begin(), text.end(), h.record.begin() + static_cast<std::ptrdiff_t>(c.offset));
    }
    PutDbfRecord(h, r);
    if (ErrorCode() != 0) return done;
    done = end;
  }
  return done;
}

// Puts the old references back into the first `count` changes, keeping the error that
// made the pack fail.
void RollBack(TDbfHandle& h, const std::vector<NewReference>& changes, std::size_t count) {
  const ErrorSnapshot failure = ErrorSnapshot::Take();
  ScopedReportImmediately quiet(false);
  SetErrorCode(0);
  const std::vector<NewReference> written(changes.begin(),
                                          changes.begin() + static_cast<std::ptrdiff_t>(count));
  RewriteReferences(h, written, false);
  FlushFile(h);
  failure.Restore();
}

}  // namespace

bool PackMemoFile(TWorkArea& area) {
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
  TDbfHandle& h = area.dbf;
  const std::uint32_t current = h.currentRecord;
  // On failure the copy goes and the current record is read again (the copy loop moved it).
  auto fail = [&]() {
    fresh->Close();
    env.DeleteFile(tempPath);
    if (current >= 1 && current <= h.recordCount) {
      const ErrorSnapshot failure = ErrorSnapshot::Take();
      ScopedReportImmediately quiet(false);
      SetErrorCode(0);
      GetDbfRecord(h, current);
      failure.Restore();
    }
    return false;
  };

  // 1. Copy every referenced memo.
  std::vector<NewReference> changes;
  std::vector<std::uint8_t> text;
  for (std::uint32_t r = 1; r <= h.recordCount; ++r) {
    GetDbfRecord(h, r);
    if (ErrorCode() != 0) return fail();
    for (const TFieldDesc& f : h.fields) {
      if (f.type != 'M' || std::size_t{f.offset} + f.length > h.record.size()) continue;
      const auto field = std::span(h.record).subspan(f.offset, f.length);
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
      changes.push_back({r, f.offset, f.length, std::string(field.begin(), field.end()),
                         ReferenceText(newReference, f.length)});
    }
  }
  if (MemoError e = fresh->Flush(); !e.ok()) {
    SetError(e.code, e.message);
    return fail();
  }

  // 2. Point the records at the copies.
  const std::size_t written = RewriteReferences(h, changes, true);
  if (written < changes.size()) {
    RollBack(h, changes, written);
    return fail();
  }
  FlushFile(h);
  if (ErrorCode() != 0) {
    RollBack(h, changes, written);
    return fail();
  }

  // 3. Move the new file into place; it stays open as the table's memo file.
  if (const int code = env.RenameFile(tempPath, state->path); code != 0) {
    SetError(static_cast<std::uint16_t>(code),
             "Memo file not found: " + state->path + " [PackMemoFile]");
    RollBack(h, changes, written);
    return fail();
  }
  old.Close();
  std::unique_ptr<MemoFile> reopened;
  if (MemoError e = MemoFile::Open(state->path, state->mode, state->format, &reopened); !e.ok()) {
    fresh->Close();
    state->file.reset();
    SetError(e.code, "Memo file not found: " + state->path + " [PackMemoFile]");
    return false;
  }
  fresh->Close();
  state->file = std::move(reopened);

  // The current record is read again: its field buffer takes the new references.
  if (current >= 1 && current <= h.recordCount) {
    GetDbfRecord(h, current);
    if (ErrorCode() != 0) return false;
    DbfToBuffer(area);
  }
  return true;
}

}  // namespace payquill
