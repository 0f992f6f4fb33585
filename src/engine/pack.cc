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
int WriteCompactCopy(TDbfHandle& h, std::uint32_t count, std::uint32_t first,
                     platform::File& out, std::uint32_t* live) {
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

// Copies the live records to the packing copy and renames it over the table. On success the
// handle holds the copy's open file; on failure the table and handle are as they were.
int CompactByCopy(TWorkArea& area, std::uint32_t count, std::uint32_t first,
                  std::uint32_t* live) {
  TDbfHandle& h = area.dbf;
  platform::Env& env = TheEngine().env();
  const std::string copyName = PackCopyName(h.fileName);
  platform::OpenOptions mode;
  mode.disposition = platform::Disposition::kCreateAlways;
  mode.share = NetworkLocking() ? platform::Share::kDenyAll : platform::Share::kCompat;
  std::unique_ptr<platform::File> copy;
  int code = env.OpenFile(copyName, mode, &copy);
  if (code == 0) code = WriteCompactCopy(h, count, first, *copy, live);
  if (code == 0) code = env.RenameFile(copyName, h.fileName);
  if (code != 0) {
    if (copy) copy->Close();
    env.DeleteFile(copyName);
    return code;
  }
  h.file->Close();
  h.file = std::move(copy);
  return 0;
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

}  // namespace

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
  ScopedSetting noFlush(FlushEveryWrite, SetFlushEveryWrite, false);
  DropReadAhead(*area);
  std::uint32_t count = h.recordCount;
  int code = CountFromFileSize(h, &count);
  if (code == 0 && !wasShared) count = std::min(count, h.recordCount);
  std::uint32_t first = 0;
  if (code == 0) code = FindFirstDeleted(h, count, &first);
  std::uint32_t live = count;
  if (code == 0) {
    code = first == 0 ? CutAfterLastRecord(h, count) : CompactByCopy(*area, count, first, &live);
  }
  if (code != 0) {
    SetError(static_cast<std::uint16_t>(code), "Error packing " + h.fileName);
    return false;
  }
  h.recordCount = live;
  h.changeState = ChangeState::kUnchanged;
  if (live == 0) {
    ClearRecord(*area);
    h.currentRecord = 0;
    h.eof = h.bof = true;
  } else {
    GetDbfRecord(h, 1);
    if (ErrorCode() != 0) return false;
    DbfToBuffer(*area);
    h.eof = h.bof = false;
  }
  bool ok = true;
  Hooks& hooks = TheEngine().hooks;
  if (h.hasMemo && hooks.memo.pack && area->memo) ok = hooks.memo.pack(*area);
  if (ok && area->index && hooks.index.reindex) {
    // The records are packed either way; an index that could not be rebuilt is stale and
    // closed, which the caller must hear about instead of a success.
    hooks.index.reindex(true);
    ok = ErrorCode() == 0;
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
