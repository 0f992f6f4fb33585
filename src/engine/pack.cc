#include "engine/pack.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/dbf_header.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/locks.h"
#include "engine/pack_journal.h"
#include "engine/scoped_setting.h"
#include "engine/work_area.h"

namespace payquill {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// The record count the file size gives.
int CountFromFileSize(TDbfHandle& h, std::uint32_t* count) {
  std::uint64_t size = 0;
  if (const int code = h.file->Size(&size); code != 0) return code;
  const std::uint64_t n = size > h.headerLength ? (size - h.headerLength) / h.recordLength : 0;
  *count = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0x7FFFFFFF));
  return 0;
}

int ReadExactly(platform::File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  const platform::IoResult r = file.ReadAt(offset, out);
  if (r.error != 0) return r.error;
  return r.count < out.size() ? 213 : 0;
}

int WriteExactly(platform::File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  const platform::IoResult r = file.WriteAt(offset, data);
  if (r.error != 0) return r.error;
  return r.count < data.size() ? 101 : 0;
}

// Finds the first record marked deleted; 0 when none. Returns 0 or a platform code.
int FindFirstDeleted(TDbfHandle& h, std::uint32_t count, std::uint32_t* first) {
  const std::size_t perChunk = std::max<std::size_t>(1, kChunkBytes / h.recordLength);
  std::vector<std::uint8_t> chunk(perChunk * h.recordLength);
  *first = 0;
  for (std::uint32_t r = 1; r <= count;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(perChunk, count - r + 1));
    const auto bytes = std::span(chunk).first(std::size_t{n} * h.recordLength);
    if (const int code = ReadExactly(*h.file, h.RecordOffset(r), bytes); code != 0) return code;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (bytes[std::size_t{i} * h.recordLength] == kDeletedFlag) {
        *first = r + i;
        return 0;
      }
    }
    r += n;
  }
  return 0;
}

// The first 8 header bytes for `count` records, dated today; updates the handle's image.
std::array<std::uint8_t, 8> HeaderUpdate(TDbfHandle& h, std::uint32_t count) {
  const platform::LocalDate today = TheEngine().env().Today();
  DbfPrologue p;
  p.version = h.header[0];
  p.year = today.year;
  p.month = today.month;
  p.day = today.day;
  p.recordCount = count;
  p.recordLength = h.recordLength;
  const auto bytes = EncodeHeaderUpdate(p, h.dBase2);
  std::copy(bytes.begin(), bytes.end(), h.header.begin());
  h.lastUpdate = LastUpdateText(p);
  return bytes;
}

// Writes the live records of `h` into `out`: the header and the records before `first`
// unchanged, then every live record from `first` on, the marker, and the updated header.
int WriteCompactCopy(TDbfHandle& h, std::uint32_t count, std::uint32_t first, platform::File& out,
                     std::uint32_t* live) {
  const std::size_t len = h.recordLength;
  std::vector<std::uint8_t> chunk(std::max(kChunkBytes / len, std::size_t{1}) * len);
  // Header and the untouched prefix, copied as bytes.
  const std::uint64_t prefix = h.RecordOffset(first);
  for (std::uint64_t at = 0; at < prefix;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), prefix - at));
    const auto bytes = std::span(chunk).first(n);
    if (const int code = ReadExactly(*h.file, at, bytes); code != 0) return code;
    if (const int code = WriteExactly(out, at, bytes); code != 0) return code;
    at += n;
  }
  std::uint64_t writeAt = prefix;
  *live = first - 1;
  std::vector<std::uint8_t> pending;
  pending.reserve(chunk.size());
  auto flush = [&]() -> int {
    if (pending.empty()) return 0;
    const int code = WriteExactly(out, writeAt, pending);
    writeAt += pending.size();
    pending.clear();
    return code;
  };
  const std::size_t perChunk = chunk.size() / len;
  for (std::uint32_t r = first; r <= count;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(perChunk, count - r + 1));
    const auto bytes = std::span(chunk).first(std::size_t{n} * len);
    if (const int code = ReadExactly(*h.file, h.RecordOffset(r), bytes); code != 0) return code;
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto record = bytes.subspan(std::size_t{i} * len, len);
      if (record[0] == kDeletedFlag) continue;
      pending.insert(pending.end(), record.begin(), record.end());
      ++*live;
    }
    if (pending.size() >= chunk.size() / 2) {
      if (const int code = flush(); code != 0) return code;
    }
    r += n;
  }
  pending.push_back(kEndOfFileMarker);
  if (const int code = flush(); code != 0) return code;
  const auto header = HeaderUpdate(h, *live);
  if (const int code = WriteExactly(out, 0, header); code != 0) return code;
  return out.Flush();
}

// The free space a pack needs beside the table: a copy of the data file at most, and one
// of the memo file. Checked before anything is written. 0, or 227 when it is not there.
int CheckFreeSpace(TWorkArea& area, const std::string& memoPath) {
  platform::Env& env = TheEngine().env();
  std::uint64_t need = 0;
  if (const int code = area.dbf.file->Size(&need); code != 0) return code;
  if (!memoPath.empty()) {
    platform::OpenOptions mode;
    mode.access = platform::Access::kReadOnly;
    std::unique_ptr<platform::File> memo;
    std::uint64_t size = 0;
    if (env.OpenFile(memoPath, mode, &memo) == 0 && memo->Size(&size) == 0) need += size;
    if (memo) memo->Close();
  }
  const std::int64_t freeKiB = env.FreeSpaceKiB(area.dbf.fileName);
  if (freeKiB >= 0 && static_cast<std::uint64_t>(freeKiB) * 1024 < need) return 227;
  return 0;
}

// A handle on the packing copy, laid out as the table: the memo module reads and rewrites
// its records through it.
TDbfHandle CopyHandle(const TDbfHandle& h, std::unique_ptr<platform::File> file,
                      std::uint32_t live) {
  TDbfHandle c;
  c.fileName = PackCopyName(h.fileName);
  c.header = h.header;
  c.hasMemo = h.hasMemo;
  c.dBase2 = h.dBase2;
  c.headerLength = h.headerLength;
  c.recordLength = h.recordLength;
  c.fieldCount = h.fieldCount;
  c.fields = h.fields;
  c.changeState = ChangeState::kUnchanged;
  c.lastUpdate = h.lastUpdate;
  c.record = h.record;
  c.recordCount = live;
  c.currentRecord = live == 0 ? 0 : 1;
  c.encode = h.encode;
  c.decode = h.decode;
  c.file = std::move(file);
  return c;
}

// Writes the new table (live records only, or all of them) into the packing copy and, with a
// memo file, the new memo file; then moves them into place (see pack_journal.h). On success
// the handle holds the copy's open file and the memo module has the new memo file open.
// On failure nothing of the table has changed (result false, error recorded), except when
// a move after the first failed: the table is then closed and the message says what was
// done; its next open finishes the pack.
bool RewriteTable(TWorkArea& area, std::uint32_t count, std::uint32_t first, std::uint32_t* live) {
  TDbfHandle& h = area.dbf;
  Engine& engine = TheEngine();
  platform::Env& env = engine.env();
  MemoHooks& memoHooks = engine.hooks.memo;
  const bool withMemo = h.hasMemo && memoHooks.pack && area.memo;
  const std::string copyName = PackCopyName(h.fileName);
  auto fail = [&](int code, const std::string& message) {
    if (code != 0) SetError(static_cast<std::uint16_t>(code), message);
    return false;
  };
  if (const int code = CheckFreeSpace(area, withMemo ? MemoFileName(h.fileName) : ""); code != 0) {
    return fail(
        code, "Not enough free disk space to pack " + h.fileName + ": nothing was changed [Pack]");
  }
  platform::OpenOptions mode;
  mode.disposition = platform::Disposition::kCreateAlways;
  mode.share = NetworkLocking() ? platform::Share::kDenyAll : platform::Share::kCompat;
  std::unique_ptr<platform::File> copy;
  int code = env.OpenFile(copyName, mode, &copy);
  if (code == 0) code = WriteCompactCopy(h, count, first, *copy, live);
  if (code != 0) {
    if (copy) copy->Close();
    env.DeleteFile(copyName);
    return fail(code, "Error packing " + h.fileName + ": nothing was changed");
  }
  if (!withMemo) {
    // One file: its rename is the whole commit.
    if (code = env.RenameFile(copyName, h.fileName); code != 0) {
      copy->Close();
      env.DeleteFile(copyName);
      return fail(code, "Error packing " + h.fileName + ": nothing was changed");
    }
    h.file->Close();
    h.file = std::move(copy);
    return true;
  }

  TDbfHandle packed = CopyHandle(h, std::move(copy), *live);
  std::string memoCopy, memoPath;
  if (!memoHooks.pack(area, packed, &memoCopy, &memoPath)) {
    packed.file->Close();
    env.DeleteFile(copyName);
    return false;  // the memo module recorded why
  }
  // The memo file first: when its move fails nothing has changed.
  const FileMove moves[] = {{memoCopy, memoPath}, {copyName, h.fileName}};
  const std::string journal = PackJournalName(h.fileName);
  code = WritePackJournal(env, journal, moves);
  if (code == 0) {
    code = env.RenameFile(memoCopy, memoPath);
    if (code != 0) env.DeleteFile(journal);
  }
  if (code != 0) {
    packed.file->Close();
    env.DeleteFile(copyName);
    env.DeleteFile(memoCopy);
    return fail(code, "Error packing " + h.fileName + ": nothing was changed");
  }
  code = CarryOutPackJournal(env, journal, moves);
  if (code != 0) {
    // The new memo file is in place, the old data file still is too: nothing may read the
    // table until the journal is carried out, which the next open does.
    packed.file->Close();
    const std::string name = h.fileName;
    {
      ScopedReportImmediately quiet(false);
      CloseCurrent();
    }
    return fail(code, "Pack of " + name + " interrupted: the new memo file is in place " +
                          "but the packed data file could not be moved over the table; the " +
                          "table is closed and its next open finishes the pack [Pack]");
  }
  h.file->Close();
  h.file = std::move(packed.file);
  // The memo module opens the new memo file in place of the old one.
  {
    ScopedReportImmediately quiet(false);
    memoHooks.close(area);
  }
  SetErrorCode(0);
  if (!memoHooks.open(area)) {
    return fail(ErrorCode(), "Packed " + h.fileName + ", but its new memo file cannot be opened: " +
                                 ErrorMsg() + " [Pack]");
  }
  return true;
}

// No record deleted: cut after the last record, then marker and header.
int CutAfterLastRecord(TDbfHandle& h, std::uint32_t count) {
  const std::uint64_t end = h.RecordOffset(count + 1);
  if (const int code = h.file->Truncate(end); code != 0) return code;
  const std::uint8_t marker = kEndOfFileMarker;
  if (const int code = WriteExactly(*h.file, end, std::span(&marker, 1)); code != 0) return code;
  if (const int code = WriteExactly(*h.file, 0, HeaderUpdate(h, count)); code != 0) return code;
  return h.file->Flush();
}

// The files' part of a pack, on a table held exclusively: removes the deleted records
// (dropDeleted) and packs the memo file. Afterwards record 1 is current (dropDeleted), or the
// record that was current.
bool PackFiles(TWorkArea& area, bool wasShared, bool dropDeleted) {
  TDbfHandle& h = area.dbf;
  ScopedSetting noFlush(FlushEveryWrite, SetFlushEveryWrite, false);
  DropReadAhead(area);
  if (!EndAppendRun(h)) return false;
  h.imageRecord = 0;
  const std::uint32_t current = h.currentRecord;
  std::uint32_t count = h.recordCount;
  int code = CountFromFileSize(h, &count);
  if (code == 0 && !wasShared) count = std::min(count, h.recordCount);
  std::uint32_t first = 0;
  if (code == 0 && dropDeleted) code = FindFirstDeleted(h, count, &first);
  std::uint32_t live = count;
  if (code != 0) {
    SetError(static_cast<std::uint16_t>(code),
             "Error packing " + h.fileName + ": nothing was changed");
    return false;
  }
  // A table with a memo file is always copied: its memo file is packed too, and the records
  // take their new references only in the copy.
  const Hooks& hooks = TheEngine().hooks;
  const bool withMemo = h.hasMemo && hooks.memo.pack && area.memo;
  if (first == 0 && !withMemo) {
    if (!dropDeleted) return true;
    if (code = CutAfterLastRecord(h, count); code != 0) {
      SetError(static_cast<std::uint16_t>(code), "Error packing " + h.fileName);
      return false;
    }
  } else if (!RewriteTable(area, count, first == 0 ? count + 1 : first, &live)) {
    return false;
  }
  h.recordCount = live;
  h.changeState = ChangeState::kUnchanged;
  const std::uint32_t now = dropDeleted ? 1 : current;
  if (live == 0 || now < 1 || now > live) {
    ClearRecord(area);
    h.currentRecord = live == 0 ? 0 : live + 1;
    h.eof = true;
    h.bof = live == 0;
  } else {
    GetDbfRecord(h, now);
    if (ErrorCode() != 0) return false;
    DbfToBuffer(area);
    h.eof = h.bof = false;
  }
  return true;
}

}  // namespace

bool PackMemoFileOf(TWorkArea& area) {
  SetErrorCode(0);
  return PackFiles(area, false, false);
}

std::string PackCopyName(const std::string& dataFileName) {
  return ChangeExtension(dataFileName, "$PK");
}

bool Pack() {
  SetErrorCode(0);
  TWorkArea* area = InUse("Pack");
  if (area == nullptr) return false;
  TDbfHandle& h = area->dbf;
  RefreshRecordCount(*area);
  if (h.recordCount == 0) return false;

  const bool wasShared = !area->exclusive;
  if (wasShared && ReopenCurrent(true) != 0) {
    const int code = ReopenCurrent(false);
    SetErrorCode(0);
    if (code != 0) {
      SetError(static_cast<std::uint16_t>(code),
               "Cannot re-open database sharable. " + h.fileName + " [Pack]");
    }
    return false;
  }
  if (!PackFiles(*area, wasShared, true)) return false;
  const Hooks& hooks = TheEngine().hooks;
  bool ok = true;
  if (area->index && hooks.index.reindex) {
    // The records are packed either way; an index that could not be rebuilt is stale and
    // closed, which the caller must hear about instead of a success.
    hooks.index.reindex(true);
    ok = ErrorCode() == 0;
    if (!ok) {
      // Reported already; the message now also says what the pack did.
      ErrorSnapshot failure = ErrorSnapshot::Take();
      failure.message =
          h.fileName + " is packed (" + std::to_string(h.recordCount) +
          " records kept), but an index was not rebuilt and is closed: " + failure.message;
      failure.Restore();
    }
  }
  if (wasShared) {
    // The failure that made the pack report false is the one the caller hears of, with its
    // message, after the table is shared again.
    const ErrorSnapshot failure = ErrorSnapshot::Take();
    if (const int reopen = ReopenCurrent(false); reopen != 0) {
      SetError(static_cast<std::uint16_t>(reopen),
               "Cannot re-open database sharable. " + h.fileName + " [Pack]");
      return false;
    }
    if (failure) failure.Restore();
  }
  return ok;
}

}  // namespace payquill
