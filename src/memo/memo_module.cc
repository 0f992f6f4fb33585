/*
 * Connects work areas to their memo files: it finds and opens the file beside a table, reads memos
 * from it and stores them into it, turning each returned MemoError into the engine's recorded
 * error. The link between the calls is the MemoState kept in the work area, set by a successful
 * open and dropped by the close; reads and stores look it up first. Both store entries refuse
 * texts with a stop byte, bring the rest into encoded form and pass it to one shared routine that
 * does the space check, locking, writing and flushing.
 */
#include "memo/memo_module.h"

#include <algorithm>
#include <cstdlib>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/locks.h"
#include "engine/work_area.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

void Record(const MemoError& e) { SetError(e.code, e.message); }

}  // namespace

std::string FindMemoFile(platform::Env& env, std::string_view dataFileName) {
  const std::string path = MemoFileName(dataFileName);
  if (env.FileExists(path)) return path;
  // Files copied from other systems or saved by spreadsheet programs come as "checks.DBF"
  // with "checks.dbt": the extension in the other letter case names the same memo file.
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return path;
  std::string other = path;
  // The extension's first letter decides for all of it: "dbt" becomes "DBT", and so does "dBT",
  // while "Dbt" becomes "dbt".
  const bool lower = IsAsciiLower(other[dot + 1]);
  for (std::size_t i = dot + 1; i < other.size(); ++i) {
    other[i] = lower ? AsciiUpper(other[i]) : AsciiLower(other[i]);
  }
  // When neither spelling exists the expected name is returned, so a failing open reports that
  // one.
  return env.FileExists(other) ? other : path;
}

void InitMemoModule() {
  // This must be a reference: the entries have to land in the engine's own table, not in a copy.
  MemoHooks& hooks = TheEngine().hooks.memo;
  hooks.open = OpenMemoFile;
  hooks.close = CloseMemoFile;
  hooks.pack = PackMemoInto;
}

MemoState* MemoStateOf(TWorkArea& area) {
  // The cast gives null both for an empty slot and for a state of another type. A MemoState whose
  // file has been closed or handed over also counts as no open memo file, so callers need just one
  // null test.
  auto* state = dynamic_cast<MemoState*>(area.memo.get());
  return state != nullptr && state->file && state->file->IsOpen() ? state : nullptr;
}

bool OpenMemoFile(TWorkArea& area) {
  const std::string path = FindMemoFile(TheEngine().env(), area.dbf.fileName);
  if (area.memo) {
    SetError(1007, path + " [USE]");
    return false;
  }
  // The state is built aside and moved into the area only after the open succeeds. A failed open
  // thus leaves area.memo empty, and a later attempt is not refused with code 1007.
  auto state = std::make_unique<MemoState>();
  state->path = path;
  state->format = MemoFormatOfVersion(area.dbf.header[0], MemoVersion());
  state->mode.access = ReadOnlyOpens() ? platform::Access::kReadOnly : platform::Access::kReadWrite;
  state->mode.share =
      !area.exclusive && NetworkLocking() ? platform::Share::kDenyNone : platform::Share::kCompat;
  if (MemoError e = MemoFile::Open(path, state->mode, state->format, &state->file); !e.ok()) {
    Record(e);
    return false;
  }
  area.memo = std::move(state);
  return true;
}

void CloseMemoFile(TWorkArea& area) {
  auto* state = dynamic_cast<MemoState*>(area.memo.get());
  MemoError e;
  if (state != nullptr && state->file) {
    // A lock still held is released while the file is open, because unlocking needs the file
    // handle.
    if (state->locked) UnlockMemoFile(area, state->file->file(), state->locked);
    e = state->file->Close();
  }
  // The error is held in `e` and recorded after the state is gone, so a failed close still leaves
  // the area ready for a new open.
  area.memo.reset();
  if (!e.ok()) Record(e);
}

bool ReadMemo(TWorkArea& area, std::int32_t reference, MemoLines& lines) {
  lines.clear();
  // Reference 0 is answered before the state is looked up, so a blank memo field reads as empty
  // even when no memo file is open.
  if (reference == 0) return true;
  MemoState* state = MemoStateOf(area);
  if (state == nullptr) {
    SetError(30, MemoFileName(area.dbf.fileName) + " [GetMemo]");
    return false;
  }
  if (MemoError e = state->file->Read(reference, area.dbf.currentRecord, lines); !e.ok()) {
    Record(e);
    return false;
  }
  return true;
}

bool ReadMemoText(TWorkArea& area, std::int32_t reference, std::string& text) {
  text.clear();
  if (reference == 0) return true;
  // Negative references must be caught here, because ReadRaw takes an unsigned block number and
  // the cast below would turn -5 into a huge block. ReadMemo needs no such test, as MemoFile::Read
  // handles them.
  if (reference < 0) {
    text = "(BLOB)";
    return true;
  }
  MemoState* state = MemoStateOf(area);
  if (state == nullptr) {
    SetError(30, MemoFileName(area.dbf.fileName) + " [GetMemo]");
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (MemoError e = state->file->ReadRaw(static_cast<std::uint32_t>(reference),
                                         area.dbf.currentRecord, bytes, "GetMemo");
      !e.ok()) {
    Record(e);
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// Finds the first stop byte only; the result is a byte offset counted from 0.
std::size_t MemoTextStop(std::string_view text, MemoFormat format) {
  return text.find(static_cast<char>(format == MemoFormat::kDbase3 ? kMemoEnd : kDbase4TextEnd));
}

namespace {

// Stores the encoded text of a memo (EncodeMemoText's form): the disk space check, the memo
// file lock around the store, the flush.
bool StoreEncoded(TWorkArea& area, MemoState& state, std::span<const std::uint8_t> encoded,
                  std::int32_t oldReference, std::int32_t* reference) {
  MemoFile& memo = *state.file;
  const std::int64_t freeKiB = TheEngine().env().FreeSpaceKiB(state.path);
  // A negative figure skips the check. Otherwise the free space must exceed the text's whole KiB:
  // 3000 bytes give 3000 / 1024 = 2, so 2 KiB free is refused and 3 KiB is accepted.
  if (freeKiB >= 0 && static_cast<std::uint64_t>(freeKiB) <= encoded.size() / 1024) {
    SetError(1004, "Disk full: " + state.path + " [EditMemo/CloseMemo]");
    return false;
  }
  if (LockMemoFile(area, memo.file(), state.locked) != 0) {
    SetError(1017, state.path + " [EditMemo/CloseMemo]");
    return false;
  }
  std::uint32_t block = 0;
  // A binary memo's negative reference becomes 0, so its blocks are neither reused nor freed by
  // this store.
  const std::uint32_t old = oldReference > 0 ? static_cast<std::uint32_t>(oldReference) : 0;
  MemoError e = memo.StoreBytes(encoded, old, &block);
  // The lock is released after a failed store as well. The store's own error then wins over an
  // unlock failure, which is reported only when the store succeeded.
  const int unlockCode = UnlockMemoFile(area, memo.file(), state.locked);
  if (e.ok() && unlockCode != 0) e = {1018, state.path + " [EditMemo/CloseMemo]"};
  if (e.ok()) e = memo.Flush();
  if (!e.ok()) {
    Record(e);
    return false;
  }
  *reference = static_cast<std::int32_t>(block);
  return true;
}

// Records code 1005 for a text holding the byte that ends a memo's text in `state`'s file
// (MemoTextStop); `where` says where, e.g. "at offset 12".
void RefuseStopByte(const MemoState& state, const std::string& where) {
  SetError(1005, "The text holds byte 0x" +
                     std::string(state.file->format() == MemoFormat::kDbase3 ? "1A" : "1F") + " " +
                     where + ", which ends a memo's text in " + state.path +
                     " [EditMemo/CloseMemo]");
}

}  // namespace

bool StoreMemoText(TWorkArea& area, std::string_view text, std::int32_t oldReference,
                   std::int32_t* reference) {
  MemoState* state = MemoStateOf(area);
  if (state == nullptr) {
    SetError(1019, area.dbf.fileName + " No Memo Field [EditMemo/CloseMemo]");
    return false;
  }
  const MemoFormat format = state->file->format();
  if (const std::size_t at = MemoTextStop(text, format); at != std::string_view::npos) {
    RefuseStopByte(*state, "at offset " + std::to_string(at));
    return false;
  }
  // An empty dBASE III text has to leave here: with the end bytes added below it would no longer
  // be empty and would take up a block. An empty dBASE IV text goes on, so that StoreBytes can
  // return the old group to the free chain.
  if (format == MemoFormat::kDbase3 && text.empty()) {
    *reference = 0;
    return true;
  }
  std::vector<std::uint8_t> encoded(text.begin(), text.end());
  // ReadRaw stops at the first of these two end bytes, so neither comes back as text. dBASE IV
  // text is passed on bare, being delimited by its length.
  if (format == MemoFormat::kDbase3) encoded.insert(encoded.end(), 2, kMemoEnd);
  return StoreEncoded(area, *state, encoded, oldReference, reference);
}

bool EditMemo(TWorkArea& area, const MemoLines& lines, std::int32_t oldReference,
              std::int32_t* reference) {
  MemoState* state = MemoStateOf(area);
  if (state == nullptr) {
    SetError(1019, area.dbf.fileName + " No Memo Field [EditMemo/CloseMemo]");
    return false;
  }
  MemoFile& memo = *state->file;
  // The test is for no lines at all; one line with empty text still goes on to be encoded and
  // stored.
  if (memo.format() == MemoFormat::kDbase3 && lines.empty()) {
    *reference = 0;
    return true;
  }
  // A line holding the stop byte would be read back cut there, and every line after it
  // lost: such lines are refused, as StoreMemoText refuses such a text.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const std::size_t at = MemoTextStop(lines[i].text, memo.format());
        at != std::string_view::npos) {
      RefuseStopByte(*state,
                     "in line " + std::to_string(i + 1) + " at column " + std::to_string(at + 1));
      return false;
    }
  }
  const std::vector<std::uint8_t> encoded = EncodeMemoText(lines, memo.format());
  return StoreEncoded(area, *state, encoded, oldReference, reference);
}

}  // namespace payquill
