/*
 * Adds the record held in the handle to the end of a DBF file. With write-behind, the first append
 * goes straight to the file and starts a run; later ones collect in `pending`, which goes to
 * FlushAppends once it holds kWriteBehindBytes.
 */
#include "engine/dbf_append.h"

#include "engine/dbf_header.h"
#include "engine/engine.h"
#include "engine/error.h"

namespace payquill {

void AppendDbfRecord(TDbfHandle& h, bool writeBehind) {
  if (!h.IsOpen()) {
    SetError(103, "File:  " + h.fileName + " [Replace/Append/PutDbfRecord]");
    return;
  }
  h.imageRecord = 0;
  if (writeBehind && h.appendRun && !TheEngine().files.flushEveryWrite) {
    const std::uint32_t r = h.recordCount + 1;
    if (h.pending.empty()) h.pending.reserve(kWriteBehindBytes + h.recordLength);
    const std::size_t at = h.pending.size();
    h.pending.insert(h.pending.end(), h.record.begin(), h.record.end());
    // Only the buffered copy is encoded, so h.record stays plain; the record's first byte is left
    // out.
    if (h.encode) h.encode(std::span(h.pending).subspan(at + 1, h.recordLength - 1u));
    h.recordCount = r;
    h.currentRecord = r;
    h.changeState = ChangeState::kAppended;
    if (h.pending.size() >= kWriteBehindBytes && !FlushAppends(h)) h.appendRun = false;
    return;
  }
  if (!EndAppendRun(h)) return;
  const std::uint32_t r = h.recordCount + 1;
  const std::uint64_t offset = h.RecordOffset(r);
  if (h.encode) h.encode(std::span(h.record).subspan(1));
  const platform::IoResult res = h.file->WriteAt(offset, h.record);
  // Runs before the result is examined, so the record is decoded again even after a failed write.
  if (h.decode) h.decode(std::span(h.record).subspan(1));
  const int code = res.error != 0 ? res.error : (res.count < h.record.size() ? 101 : 0);
  if (code != 0) {
    // Back to the old end: the records before it and the end-of-file marker.
    const std::uint8_t marker = kEndOfFileMarker;
    h.file->Truncate(offset);
    h.file->WriteAt(offset, std::span(&marker, 1));
    SetError(static_cast<std::uint16_t>(code),
             "File:  " + h.fileName + " [Replace/Append/PutDbfRecord]");
    return;
  }
  // Counted only after a complete write, so a failed one leaves the record count as it was.
  h.recordCount = r;
  h.currentRecord = r;
  h.changeState = ChangeState::kAppended;
  if (TheEngine().files.flushEveryWrite) UpdateHeader(h);
  h.appendRun = writeBehind;
}

}  // namespace payquill
