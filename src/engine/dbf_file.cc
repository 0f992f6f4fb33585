/*
 * Turns a data file on disk into an open TDbfHandle and keeps the two in step until the close.
 * OpenDBF checks the version byte, lets one of two readers build the field table and sizes the
 * record image. Reads and writes then go through that image, with the optional codecs applied
 * around the file access. Whatever touches the file first ends the append run, so that positions
 * and counts agree with the disk. Writes just mark the handle as changed; the header follows in
 * UpdateHeader, WriteHeaderUpdateNow or CloseDbf. Failures are recorded with SetError, and the
 * open paths also discard the handle.
 */
#include "engine/dbf_file.h"

#include <algorithm>

#include "engine/dbf_header.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/pack_journal.h"

namespace payquill {
namespace {

// The settings belong to the engine, not to a handle, so a change applies to each table from its
// next open or write on.
FileSettings& Settings() { return TheEngine().files; }

bool IsFieldType(char t) {
  return t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'M' || t == 'N';
}

// Closes the file and drops the buffers of a handle whose open failed.
void DiscardHandle(TDbfHandle& h) {
  // The file name, header copy, counts and codecs are left alone, which lets callers still quote
  // h.fileName in a message afterwards. No header and no pending records are written here: a
  // handle with changes has to go through CloseDbf first.
  if (h.file) h.file->Close();
  h.file.reset();
  h.record.clear();
  h.record.shrink_to_fit();
  h.pending.clear();
  h.pending.shrink_to_fit();
  h.appendRun = false;
  h.image.clear();
  h.image.shrink_to_fit();
  h.imageRecord = 0;
  h.fields.clear();
  h.fields.shrink_to_fit();
  h.fieldCount = 0;
  h.changeState = ChangeState::kClosed;
}

// Writes all of `data` at `offset`: 0, the platform's code, or 101 for a short write.
int WriteAll(platform::File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  // The platform's own code wins over 101, because a failed write may report a short count as
  // well.
  const platform::IoResult r = file.WriteAt(offset, data);
  if (r.error != 0) return r.error;
  return r.count < data.size() ? 101 : 0;
}

// Builds the field table from descriptors, offsets running from 1. At the first field
// with an unknown type letter the open fails: the handle is discarded, the field is named
// under code 211, and that message is replaced by the open's own.
bool AddField(TDbfHandle& h, const DescriptorFields& d, std::uint32_t& offset) {
  if (!IsFieldType(d.type)) {
    const std::string fieldMessage = "Field: " + d.name + " [" + std::string(1, d.type) + "] in " +
                                     h.fileName + " is not a valid field type";
    DiscardHandle(h);
    SetError(211, fieldMessage);
    SetError(ErrorCode(), "Error reading " + h.fileName + " [Use/OpenDbf]");
    return false;
  }
  // Byte 0 of the record is the deletion flag, hence the start at 1. Fields of 10, 8 and 31 bytes
  // get offsets 1, 11 and 19, and leave the running offset at 50, the smallest record length that
  // holds them.
  h.fields.push_back({d.name, d.type, d.length, d.decimals, static_cast<std::uint16_t>(offset)});
  offset += d.length;
  return true;
}

void FailOpen(TDbfHandle& h, std::uint16_t code, const std::string& message) {
  DiscardHandle(h);
  SetError(code, message);
}

// dBASE II: 32 slots of 16 bytes after an 8-byte prolog; the list ends at a slot that
// starts with 0x0D.
bool ReadDbase2Fields(TDbfHandle& h, std::uint64_t fileSize) {
  const std::string& name = h.fileName;
  // The slots end at 8 + 32 * 16 = 520, so a file that passes this test holds the whole slot area
  // read below.
  if (fileSize < kDbase2HeaderLength) {
    FailOpen(h, 210,
             name + " is not a dBASE database.(Header is less than 521 bytes) [Use/OpenDBF]");
    return false;
  }
  const DbfPrologue p = DecodeDbase2Prologue(h.header);
  h.headerLength = kDbase2HeaderLength;
  h.recordLength = p.recordLength;
  h.recordCount = p.recordCount;
  h.hasMemo = false;
  h.lastUpdate = LastUpdateText(p);
  std::array<std::uint8_t, kDbase2SlotSize * kDbase2SlotCount> slots{};
  const platform::IoResult r = h.file->ReadAt(8, slots);
  if (r.error != 0 || r.count < slots.size()) {
    FailOpen(h, r.error != 0 ? r.error : 100, "Error reading " + name + " [Use/OpenDbf]");
    return false;
  }
  std::uint32_t offset = 1;
  for (std::size_t i = 0; i < kDbase2SlotCount; ++i) {
    const auto slot =
        std::span<const std::uint8_t>(slots).subspan(i * kDbase2SlotSize).first<kDbase2SlotSize>();
    // The terminator is looked for before the slot is decoded, since the bytes behind it need not
    // describe a field.
    if (slot[0] == kFieldTerminator) {
      if (h.fields.empty()) break;  // no fields at all: refused below
      h.fieldCount = static_cast<std::uint8_t>(h.fields.size());
      return true;
    }
    if (!AddField(h, DecodeDbase2Slot(slot), offset)) {
      return false;
    }
  }
  FailOpen(h, 210,
           std::string(FileNamePart(name)) +
               " is not a dBASE database.(Number of fields is out of range) [Use/OpenDbf]");
  return false;
}

bool ReadDbase3Fields(TDbfHandle& h) {
  const std::string& name = h.fileName;
  const DbfPrologue p = DecodeDbase3Prologue(h.header);
  // Unsigned 16-bit arithmetic, count kept modulo 256, as the count byte would hold it.
  const auto descriptorBytes = static_cast<std::uint16_t>(p.headerLength - 32);
  // CreateDbf writes a header of 32 * n + 33 bytes, so three fields give 129: 97 descriptor bytes,
  // and 97 / 32 = 3 with the terminator byte dropped by the division. A header length below 32
  // wraps to a large value instead of going negative; the read that follows then fails unless the
  // file is really that long.
  const auto count = static_cast<std::uint8_t>((descriptorBytes / 32) % 256);
  if (count == 0) {
    FailOpen(h, 210,
             std::string(FileNamePart(name)) +
                 " is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]");
    return false;
  }
  h.recordCount = p.recordCount;
  h.headerLength = p.headerLength;
  h.recordLength = p.recordLength;
  h.lastUpdate = LastUpdateText(p);
  h.changeState = ChangeState::kUnchanged;
  std::vector<std::uint8_t> descriptors(descriptorBytes);
  const platform::IoResult r = h.file->ReadAt(32, descriptors);
  if (r.error != 0 || r.count < descriptors.size()) {
    FailOpen(h, r.error != 0 ? r.error : 100, "Error reading " + name + " [Use/OpenDbf]");
    return false;
  }
  std::uint32_t offset = 1;
  h.fields.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // count * 32 <= descriptorBytes, so every descriptor lies inside the buffer.
    const auto d = std::span<const std::uint8_t>(descriptors)
                       .subspan(i * kDbfDescriptorSize)
                       .first<kDbfDescriptorSize>();
    if (!AddField(h, DecodeDbase3Descriptor(d), offset)) {
      return false;
    }
  }
  h.fieldCount = count;
  return true;
}

// Puts back what a failed write may have overwritten: the bytes read from the range
// before the write, and the file's old length.
void RestoreRange(platform::File& file, std::uint64_t offset, std::span<const std::uint8_t> saved,
                  std::uint64_t oldSize) {
  // The results are ignored because the caller already has the code of the write that failed. The
  // old bytes go back first; the cut then removes only what the failed write added beyond the old
  // end.
  if (!saved.empty()) file.WriteAt(offset, saved);
  std::uint64_t size = 0;
  if (file.Size(&size) == 0 && size > oldSize) file.Truncate(oldSize);
}

// Writes `bytes` at the position of record r, appending when r is above the count.
// On failure restores the disk and the handle and returns the code (101: short write).
int WriteRecordBytes(TDbfHandle& h, std::int64_t r, std::span<const std::uint8_t> bytes,
                     bool& appended) {
  // Nothing is recorded with SetError for this code here; the public routine that called adds the
  // message.
  if (r < 1) return 212;
  // Held-back records must reach the file first: recordCount includes them, so an append placed by
  // it would otherwise leave a gap. If that flush fails, recordCount has dropped and r may mean
  // another record, so the write is given up.
  if (!EndAppendRun(h)) return ErrorCode() != 0 ? ErrorCode() : 101;
  const std::uint32_t oldCount = h.recordCount;
  const std::uint32_t oldCurrent = h.currentRecord;
  appended = r > static_cast<std::int64_t>(h.recordCount);
  if (appended) {
    // However far r lies above the count, the record goes directly behind the last one: with 20
    // records, r = 500 becomes 21. The caller's own r is not changed, which is why `appended` is
    // passed back.
    r = std::int64_t{h.recordCount} + 1;
    h.recordCount = static_cast<std::uint32_t>(r);
    h.currentRecord = static_cast<std::uint32_t>(r);
  }
  const std::uint64_t offset = h.RecordOffset(static_cast<std::uint32_t>(r));
  std::uint64_t oldSize = 0;
  int code = h.file->Size(&oldSize);
  std::vector<std::uint8_t> saved(bytes.size());
  if (code == 0) {
    const platform::IoResult before = h.file->ReadAt(offset, saved);
    // Near the end of the file the read returns fewer bytes than asked for; for an append that is
    // usually the end-of-file marker alone. Keeping just those bytes stops a restore from writing
    // padding that was never in the file.
    saved.resize(before.error == 0 ? before.count : 0);
    code = WriteAll(*h.file, offset, bytes);
    if (code != 0) RestoreRange(*h.file, offset, saved, oldSize);
  }
  if (code != 0) {
    h.recordCount = oldCount;
    h.currentRecord = oldCurrent;
  }
  return code;
}

// An append under flushEveryWrite needs the full header update, because the count and the marker
// have moved. A rewrite moves neither, so a flush is enough and the new date waits for the next
// header update. kAppended is kept over a later rewrite because WriteHeaderUpdate writes the
// marker in that state only.
void MarkWritten(TDbfHandle& h, bool appended) {
  if (appended) {
    h.changeState = ChangeState::kAppended;
    if (Settings().flushEveryWrite) UpdateHeader(h);
  } else {
    if (h.changeState != ChangeState::kAppended) h.changeState = ChangeState::kRewritten;
    if (Settings().flushEveryWrite) FlushFile(h);
  }
}

// Writes the first 8 header bytes and, after appends, the end-of-file marker.
// Returns 0 or the code of the failed write.
int WriteHeaderUpdate(TDbfHandle& h) {
  const platform::LocalDate today = TheEngine().env().Today();
  DbfPrologue p;
  p.version = h.header[0];
  p.year = today.year;
  p.month = today.month;
  p.day = today.day;
  p.recordCount = h.recordCount;
  p.recordLength = h.recordLength;
  const std::array<std::uint8_t, 8> bytes = EncodeHeaderUpdate(p, h.dBase2);
  // The count goes out before the marker. If the marker write fails, changeState is still
  // kAppended, so a later update repeats both.
  if (const int code = WriteAll(*h.file, 0, bytes); code != 0) return code;
  std::copy(bytes.begin(), bytes.end(), h.header.begin());
  h.lastUpdate = LastUpdateText(p);
  if (h.changeState == ChangeState::kAppended) {
    const std::uint8_t marker = kEndOfFileMarker;
    // This is also where the next record will start: with a 129-byte header and 20 records of 50
    // bytes the marker lies at 129 + 1000 = 1129, which is RecordOffset(21). The next append
    // therefore overwrites it.
    const std::uint64_t at = h.headerLength + std::uint64_t{h.recordCount} * h.recordLength;
    if (const int code = WriteAll(*h.file, at, std::span(&marker, 1)); code != 0) return code;
  }
  return 0;
}

// Keeps the first six characters, so 1234567 appears as 123456 in the message.
std::string RecordNumberText(std::int64_t r) { return std::to_string(r).substr(0, 6); }

}  // namespace

void OpenDBF(TDbfHandle& h) {
  Engine& engine = TheEngine();
  DiscardHandle(h);
  h.fileName = WithDefaultExtension(h.fileName, "DBF");
  const std::string name = h.fileName;
  // A pack that was interrupted while it replaced the table's files is finished first.
  if (const int resolved = ResolvePackJournal(engine.env(), name); resolved != 0) {
    FailOpen(h, static_cast<std::uint16_t>(resolved),
             "Cannot finish the interrupted pack of " + name + " [USE/OpenDbf]");
    return;
  }
  int code = engine.env().OpenFile(name, engine.files.openMode, &h.file);
  std::uint64_t fileSize = 0;
  if (code == 0) code = h.file->Size(&fileSize);
  if (code != 0) {
    FailOpen(h, static_cast<std::uint16_t>(code), "Failure to open " + name + " [USE/OpenDbf]");
    return;
  }
  const platform::IoResult r = h.file->ReadAt(0, h.header);
  if (r.error != 0) {
    FailOpen(h, static_cast<std::uint16_t>(r.error), "Error reading " + name + " [Use/OpenDbf]");
    return;
  }
  if (r.count < kDbfHeaderSize) {
    FailOpen(h, 210,
             name + " is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]");
    return;
  }
  const std::uint8_t v = h.header[0];
  const auto [first, second] = engine.files.versionOverride;
  const bool accepted =
      (first != 0 && v == first) || (second != 0 && v == second) || (v & 7) == 2 || (v & 7) == 3;
  if (!accepted) {
    FailOpen(h, 210, name + " is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]");
    return;
  }
  // Any version override switches the dBASE II layout off: with one set, a file whose version byte
  // ends in 2 is read with the dBASE III descriptors.
  h.dBase2 = first == 0 && second == 0 && (v & 7) == 2;
  if (h.dBase2) {
    if (!ReadDbase2Fields(h, fileSize)) return;
  } else {
    // With no second override the high bit decides: 0x83 and 0x8B have a memo file, 0x03 has none.
    h.hasMemo = second != 0 ? v == second : (v & 0x80) != 0;
    if (!ReadDbase3Fields(h)) return;
  }
  // The fields must fit in the record: every later field access relies on it.
  const std::uint32_t needed = h.fields.back().offset + std::uint32_t{h.fields.back().length};
  // Both readers succeed only with at least one field, so back() is valid. Passing this test also
  // proves recordLength is not zero, which the division below depends on.
  if (needed > h.recordLength) {
    FailOpen(
        h, 210,
        name +
            " is not a dBASE database. (Record length is less than the fields need) [USE/OpenDBF]");
    return;
  }
  h.record.assign(h.recordLength, kLiveFlag);
  h.changeState = ChangeState::kUnchanged;
  if (engine.files.autoFixRecCount) {
    // The division drops the marker and any incomplete last record: a file of 1130 bytes with a
    // 129-byte header and 50-byte records gives 1001 / 50 = 20. The count in the header is then
    // ignored.
    const std::uint64_t records =
        fileSize > h.headerLength ? (fileSize - h.headerLength) / h.recordLength : 0;
    h.recordCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, UINT32_MAX));
  }
  const bool empty = h.recordCount < 1;
  // Only the position is set. The record image still holds its fill bytes until the caller reads
  // record 1 with GetDbfRecord.
  h.currentRecord = empty ? 0 : 1;
  h.eof = h.bof = empty;
}

void GetDbfRecord(TDbfHandle& h, std::int64_t r) {
  if (r < 1 || r > static_cast<std::int64_t>(h.recordCount) || !h.IsOpen()) {
    SetError(212, "Invalid record number = " + RecordNumberText(r) + " (" + h.fileName +
                      ")  [GetDbfRecord]");
    return;
  }
  // Record r may still be in the pending buffer, where a read of the file would not find it.
  if (!EndAppendRun(h)) return;
  h.eof = h.bof = false;
  const platform::IoResult res =
      h.file->ReadAt(h.RecordOffset(static_cast<std::uint32_t>(r)), h.record);
  const int code = res.error != 0 ? res.error : (res.count < h.record.size() ? 213 : 0);
  if (code != 0) {
    SetError(static_cast<std::uint16_t>(code), "File:  " + h.fileName + "  [GetDbfRecord]");
    return;
  }
  // Decoding starts after the deletion flag, which is stored as it is. After a failed read this
  // point is not reached: currentRecord and the known image stay as they were, though h.record may
  // have been partly overwritten.
  if (h.decode) h.decode(std::span(h.record).subspan(1));
  h.currentRecord = static_cast<std::uint32_t>(r);
  h.image = h.record;
  h.imageRecord = h.currentRecord;
}

void PutDbfRecord(TDbfHandle& h, std::int64_t r) {
  if (!h.IsOpen()) {
    SetError(103, "File:  " + h.fileName + " [Replace/Append/PutDbfRecord]");
    return;
  }
  if (h.encode) h.encode(std::span(h.record).subspan(1));
  bool appended = false;
  // Cleared before the write, so that after a failure no image passes for what the file holds.
  h.imageRecord = 0;
  const int code = WriteRecordBytes(h, r, h.record, appended);
  // Done whatever the write returned: the codec changed the image in place, and callers expect it
  // decoded again.
  if (h.decode) h.decode(std::span(h.record).subspan(1));
  if (code != 0) {
    SetError(static_cast<std::uint16_t>(code),
             "File:  " + h.fileName + " [Replace/Append/PutDbfRecord]");
    return;
  }
  if (!appended) {
    h.image = h.record;
    h.imageRecord = static_cast<std::uint32_t>(r);
  }
  MarkWritten(h, appended);
}

void RewriteDbfRecord(TDbfHandle& h, std::int64_t r, std::span<const std::uint8_t> stored) {
  // Anything that is not a plain rewrite takes the general path, which reports a closed handle or
  // r below 1, appends when r is above the count, and reads the old bytes itself when `stored` has
  // the wrong size.
  if (!h.IsOpen() || r < 1 || r > static_cast<std::int64_t>(h.recordCount) ||
      stored.size() != h.record.size()) {
    PutDbfRecord(h, r);
    return;
  }
  if (!EndAppendRun(h)) return;
  const std::vector<std::uint8_t> old(stored.begin(), stored.end());  // stored may be h.image
  h.imageRecord = 0;
  const std::uint64_t offset = h.RecordOffset(static_cast<std::uint32_t>(r));
  if (h.encode) h.encode(std::span(h.record).subspan(1));
  int code = WriteAll(*h.file, offset, h.record);
  if (h.decode) h.decode(std::span(h.record).subspan(1));
  if (code != 0) {
    std::vector<std::uint8_t> back = old;
    // `stored` is a decoded image, so it must be encoded again before it can go back to the file.
    if (h.encode) h.encode(std::span(back).subspan(1));
    h.file->WriteAt(offset, back);
    SetError(static_cast<std::uint16_t>(code),
             "File:  " + h.fileName + " [Replace/Append/PutDbfRecord]");
    return;
  }
  h.image = h.record;
  h.imageRecord = static_cast<std::uint32_t>(r);
  MarkWritten(h, false);
}

void PutDbfDeletionFlag(TDbfHandle& h, std::int64_t r) {
  if (!h.IsOpen() || h.record.empty()) {
    SetError(103, "File:  " + h.fileName + " [DeleteRec/RecallRec]");
    return;
  }
  bool appended = false;
  const int code = WriteRecordBytes(h, r, std::span(h.record).first(1), appended);
  // Only the flag byte reached the file, so only that byte is copied to the known image. Field
  // changes still waiting in h.record must not appear there as if they were on disk.
  if (h.imageRecord == r && code == 0 && !h.image.empty()) {
    h.image[0] = h.record[0];
  } else {
    h.imageRecord = 0;
  }
  if (code != 0) {
    SetError(static_cast<std::uint16_t>(code), "File:  " + h.fileName + " [DeleteRec/RecallRec]");
    return;
  }
  MarkWritten(h, appended);
}

bool WriteHeaderUpdateNow(TDbfHandle& h) {
  if (!EndAppendRun(h)) return false;
  if (!h.IsOpen() ||
      (h.changeState != ChangeState::kRewritten && h.changeState != ChangeState::kAppended)) {
    // Having nothing to write counts as success, for a closed handle too.
    return true;
  }
  if (const int code = WriteHeaderUpdate(h); code != 0) {
    // The state stays, so that the next update or the close writes the header again.
    SetError(static_cast<std::uint16_t>(code), "File:  " + h.fileName + " [UpdateHeader]");
    return false;
  }
  h.changeState = ChangeState::kUnchanged;
  return true;
}

void UpdateHeader(TDbfHandle& h) {
  if (!EndAppendRun(h)) return;
  // The same test as in WriteHeaderUpdateNow, repeated because that routine also returns true when
  // there was nothing to do; without it an unchanged table would be flushed each time.
  if (!h.IsOpen() ||
      (h.changeState != ChangeState::kRewritten && h.changeState != ChangeState::kAppended)) {
    return;
  }
  if (WriteHeaderUpdateNow(h)) FlushFile(h);
}

void FlushFile(TDbfHandle& h) {
  if (!EndAppendRun(h)) return;
  const int code = h.IsOpen() ? h.file->Flush() : 6;
  if (code != 0) SetError(static_cast<std::uint16_t>(code), "Unable to flush file [FlushFile]");
}

void CloseDbf(TDbfHandle& h) {
  const std::string name = h.fileName;
  int code = 0;
  if (h.IsOpen()) {
    EndAppendRun(h);  // a failure is recorded; the header then counts what the file holds
    if (h.changeState == ChangeState::kRewritten || h.changeState == ChangeState::kAppended) {
      code = WriteHeaderUpdate(h);
    }
    const int closeCode = h.file->Close();
    // The file is closed even if the header could not be written, and the earlier code is the one
    // reported.
    if (code == 0) code = closeCode;
  }
  DiscardHandle(h);
  if (code != 0) {
    SetError(static_cast<std::uint16_t>(code), "File:  " + name + " [CloseDbf(" + name + ")]");
  }
}

bool FlushAppends(TDbfHandle& h) {
  if (h.pending.empty()) return true;
  // Both counts are derived from the size of `pending`, so they must be taken before it is
  // cleared. With recordCount 30 and ten records held back, 20 are written and the block starts at
  // RecordOffset(21).
  const std::uint32_t written = h.WrittenCount();
  const std::uint32_t held = h.PendingRecords();
  const std::uint64_t offset = h.RecordOffset(written + 1);
  const int code = h.IsOpen() ? WriteAll(*h.file, offset, h.pending) : 6;
  // Cleared on failure as well: the records are given up, not tried again, and recordCount is
  // lowered to match below.
  h.pending.clear();
  if (code == 0) return true;
  h.imageRecord = 0;
  if (h.IsOpen()) {
    // Back to the last record written before: the records and the marker as they were.
    const std::uint8_t marker = kEndOfFileMarker;
    h.file->Truncate(offset);
    h.file->WriteAt(offset, std::span(&marker, 1));
  }
  h.recordCount = written;
  // A current record among the lost ones moves to just behind the last written record: with 20
  // written, 25 becomes 21 and eof is set. A position up to 20 stays valid and is left alone.
  if (h.currentRecord > written) {
    h.currentRecord = written + 1;
    h.eof = true;
  }
  SetError(static_cast<std::uint16_t>(code), "File:  " + h.fileName + " (" + std::to_string(held) +
                                                 " appended records not written) [FlushAppends]");
  return false;
}

bool EndAppendRun(TDbfHandle& h) {
  // Cleared even when nothing is pending, since the first append of a run is written at once and
  // leaves the buffer empty.
  h.appendRun = false;
  return FlushAppends(h);
}

bool AutoFixRecCount() { return Settings().autoFixRecCount; }
void SetAutoFixRecCount(bool on) { Settings().autoFixRecCount = on; }
// OpenDBF does not look at this flag; it opens with openMode alone.
bool ReadOnlyOpens() { return Settings().readOnlyOpens; }
void SetReadOnlyOpens(bool on) { Settings().readOnlyOpens = on; }
bool FlushEveryWrite() { return Settings().flushEveryWrite; }
void SetFlushEveryWrite(bool on) { Settings().flushEveryWrite = on; }
std::uint8_t MemoVersion() { return Settings().memoVersion; }
void SetMemoVersion(std::uint8_t version) { Settings().memoVersion = version; }
// Read by OpenDBF at each open, so tables already open keep the layout and memo setting they were
// opened with.
void SetVersionOverride(std::uint8_t first, std::uint8_t second) {
  Settings().versionOverride[0] = first;
  Settings().versionOverride[1] = second;
}
std::array<std::uint8_t, 2> VersionOverride() {
  return {Settings().versionOverride[0], Settings().versionOverride[1]};
}
platform::OpenOptions FileOpenMode() { return Settings().openMode; }
void SetFileOpenMode(const platform::OpenOptions& mode) { Settings().openMode = mode; }

}  // namespace payquill
