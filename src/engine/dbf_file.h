// The data file: opening, record reads and writes, the header update and closing.
//
// Handle states (TDbfHandle::changeState):
//   kClosed     no open file, no buffers                       <- CloseDbf, failed OpenDBF
//   kUnchanged  open; header on disk matches memory            <- OpenDBF, UpdateHeader
//   kRewritten  records rewritten in place since then           <- PutDbfRecord (r <= count)
//   kAppended   records appended; count and 0x1A marker stale   <- PutDbfRecord (r > count)
// The header's date and count and the end-of-file marker are current only after
// UpdateHeader or CloseDbf. kAppended never falls back to kRewritten.
//
// Write-behind of appends: within a run of appends, AppendDbfRecord (dbf_append.h) may keep
// the records after the first in the handle's `pending` bytes instead of writing each at
// once; they are the records WrittenCount() + 1 .. recordCount and are written with one
// write when the buffer is full, and when the run ends: before anything else touches the
// file through this handle (a read, a rewrite, the header update, a flush, the close) and
// before the append lock is released (EndAppendRun). Until then they exist only in this
// program: a crash loses them but never touches what the file held. The first append of a
// run is written at once, so a single append is on disk when it returns and its failure is
// reported by the append itself.
//
// Every failure is recorded with SetError (error.h) and the routine returns; the caller
// tests ErrorCode(). A failed write leaves the bytes on disk and the handle's count and
// current record as they were before the call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/env.h"

namespace payquill {

// One field of a data file.
struct TFieldDesc {
  std::string name;  // 1..10 characters
  char type = 'C';   // C D F L M N
  std::uint8_t length = 0;
  std::uint8_t decimals = 0;
  std::uint16_t offset = 0;  // position in the record image; 1 for the first field
};

enum class ChangeState : std::uint8_t {
  kClosed = 0,
  kUnchanged = 1,
  kRewritten = 2,
  kAppended = 3
};

// Applied in place to the record bytes after the deletion flag.
using RecordCodec = std::function<void(std::span<std::uint8_t>)>;

// The control block of one open data file. Owns its file, record image and field table.
struct TDbfHandle {
  std::string fileName;
  std::array<std::uint8_t, 32> header{};  // the 32-byte header image as read
  bool hasMemo = false;
  bool dBase2 = false;  // read in the dBASE II layout (header length 521)
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::uint8_t fieldCount = 0;
  std::vector<TFieldDesc> fields;
  ChangeState changeState = ChangeState::kClosed;
  std::string lastUpdate;            // "MM/DD/YY"
  std::vector<std::uint8_t> record;  // record image, recordLength bytes
  std::uint32_t recordCount = 0;
  std::uint32_t currentRecord = 0;
  bool eof = true;
  bool bof = true;
  RecordCodec encode;  // empty unless the work area sets them
  RecordCodec decode;
  std::unique_ptr<platform::File> file;
  // Appended records not yet written (write-behind), whole record images, in order.
  std::vector<std::uint8_t> pending;
  bool appendRun = false;  // the last access was an append that allowed write-behind
  // The record image (decoded) of record imageRecord as the file held it when this handle
  // last read or wrote it; imageRecord 0 when none is known. Only an exclusive table may
  // take it for the file's bytes (nobody else writes one).
  std::vector<std::uint8_t> image;
  std::uint32_t imageRecord = 0;

  bool IsOpen() const { return file != nullptr; }
  std::uint32_t PendingRecords() const {
    return recordLength == 0 ? 0 : static_cast<std::uint32_t>(pending.size() / recordLength);
  }
  // The records the file itself holds (those before the write-behind buffer).
  std::uint32_t WrittenCount() const { return recordCount - PendingRecords(); }
  // File offset of record r (1-based).
  std::uint64_t RecordOffset(std::uint32_t r) const {
    return headerLength + std::uint64_t{r - 1} * recordLength;
  }
};

// Opens handle.fileName (default extension "DBF" added) in the engine's open mode and
// fills the handle from the header. On failure the handle holds no file and no buffers.
void OpenDBF(TDbfHandle& handle);
// Reads record r into the record image and makes it current. r outside 1..count: code 212.
void GetDbfRecord(TDbfHandle& handle, std::int64_t r);
// Writes the record image as record r; r above the count appends (r = count + 1).
// REQUIRES: r >= 1.
void PutDbfRecord(TDbfHandle& handle, std::int64_t r);
// Writes the record image as record r (1 <= r <= count) where the file holds `stored`, the
// record's image as read while nobody else could change it: a failed write puts `stored`
// back, without the read and the size check PutDbfRecord makes before writing.
void RewriteDbfRecord(TDbfHandle& handle, std::int64_t r, std::span<const std::uint8_t> stored);
// Writes only the deletion flag (record image byte 0) of record r, as DeleteRec and
// RecallRec do; r above the count appends like PutDbfRecord. REQUIRES: r >= 1.
void PutDbfDeletionFlag(TDbfHandle& handle, std::int64_t r);
// When records changed: writes version, today's date and the count, and after appends
// the 0x1A marker behind the last record; then flushes.
void UpdateHeader(TDbfHandle& handle);
// UpdateHeader without the flush: the file holds the current header (a program ending next
// leaves it), the disk perhaps not yet. false after a failure (recorded).
bool WriteHeaderUpdateNow(TDbfHandle& handle);
void FlushFile(TDbfHandle& handle);
// Writes the records held back by write-behind (nothing when there are none). On failure the
// file is cut back to its last written record with the end-of-file marker, those records are
// dropped from the count (the current record with them), the error is recorded and the
// result is false.
bool FlushAppends(TDbfHandle& handle);
// Ends a run of appends: FlushAppends, and the next append is written at once.
bool EndAppendRun(TDbfHandle& handle);
// Brings the header up to date as UpdateHeader does, closes the file and releases the
// buffers. The handle is closed afterwards even when an error is recorded.
void CloseDbf(TDbfHandle& handle);

// --- Engine-wide data-file settings ------------------------------------------------------

bool AutoFixRecCount();
void SetAutoFixRecCount(bool on);
// While on, USE opens a table's data file and memo file, and SetIndexTo its index files, for
// reading only (no sharing mode changes): a command that only reads cannot change a byte of
// them, and a write attempted by mistake fails (code 6) instead. Off by default. A shared
// table opened so cannot take part in index sharing (its lock needs a writable file): open
// the table with this off and switch it on around SetIndexTo.
bool ReadOnlyOpens();
void SetReadOnlyOpens(bool on);
bool FlushEveryWrite();
void SetFlushEveryWrite(bool on);
// Version byte of new tables with memo fields: 0x83 (dBASE III memo) or 0x8B (dBASE IV).
std::uint8_t MemoVersion();
void SetMemoVersion(std::uint8_t version);
// Version bytes accepted besides the usual ones; 0 = none. When the second is set, a
// file whose version byte equals it has a memo file.
void SetVersionOverride(std::uint8_t first, std::uint8_t second);
std::array<std::uint8_t, 2> VersionOverride();
// The open mode OpenDBF uses.
platform::OpenOptions FileOpenMode();
void SetFileOpenMode(const platform::OpenOptions& mode);

}  // namespace payquill
