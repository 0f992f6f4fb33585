#include "engine/record_write.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/date_text.h"
#include "engine/dbf_append.h"
#include "engine/dbf_header.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_buffer.h"
#include "engine/locks.h"
#include "engine/record_merge.h"
#include "engine/work_area.h"

namespace payquill {
namespace {

IndexHooks& Index() { return TheEngine().hooks.index; }

bool Maintained(const TWorkArea& area) {
  return area.index && Index().indexesMaintained && Index().indexesMaintained();
}

// Enters the index lock bracket for the lifetime of the object when indexes are maintained.
class IndexLockBracket {
 public:
  explicit IndexLockBracket(bool active) : active_(active && Index().enterLockBracket) {
    if (active_) Index().enterLockBracket();
  }
  ~IndexLockBracket() {
    if (active_ && Index().leaveLockBracket) Index().leaveLockBracket();
  }
  IndexLockBracket(const IndexLockBracket&) = delete;
  IndexLockBracket& operator=(const IndexLockBracket&) = delete;

 private:
  bool active_;
};

bool Shared(const TWorkArea& area) { return !area.exclusive && NetworkLocking(); }

// Runs an index maintenance step with reporting held back, so that a failure is reported
// only after `undo` has put the data file back. true when the step succeeded. An exception
// from the step (an engine error raised by a hook) undoes the write too and goes on.
// `undo` returns false when the data file could not be put back; the report then says so.
template <typename Step, typename UndoFn>
bool MaintainOrUndo(Step step, UndoFn undo) {
  ErrorSnapshot failure;
  try {
    ScopedReportImmediately quiet(false);
    step();
    if (ErrorCode() == 0) return true;
    failure = ErrorSnapshot::Take();
    SetErrorCode(0);
    if (!undo()) {
      failure.message += " The record write could not be taken back (" + ErrorMsg() +
                         "): the indexes no longer match the table.";
      if (Index().outOfStep) Index().outOfStep();
    }
  } catch (...) {
    ScopedReportImmediately quiet(false);
    undo();
    throw;
  }
  failure.Record();
  return false;
}

// Takes back a record appended as number `count` + 1: the file is cut back to its old end
// with the end-of-file marker, and the handle's count, position and state are as they were.
// A header already written with the new count (flush on every write) is written again.
bool UndoAppend(TDbfHandle& h, std::uint32_t count, std::uint32_t current, ChangeState state) {
  const std::uint64_t end = h.RecordOffset(count + 1);
  const std::uint8_t marker = kEndOfFileMarker;
  h.imageRecord = 0;
  int code = h.file->Truncate(end);
  const platform::IoResult written = h.file->WriteAt(end, std::span(&marker, 1));
  if (code == 0) code = written.error != 0 ? written.error : (written.count == 1 ? 0 : 101);
  h.recordCount = count;
  h.currentRecord = current;
  h.changeState = state;
  if (TheEngine().files.flushEveryWrite) {
    h.changeState = ChangeState::kAppended;  // count and marker written again
    UpdateHeader(h);
  }
  if (code != 0) SetError(static_cast<std::uint16_t>(code), "File:  " + h.fileName + " [APPEND]");
  return code == 0 && ErrorCode() == 0;
}

void WriteFlag(const char* tag, bool deleted) {
  SetErrorCode(0);
  TWorkArea* area = InUse(deleted ? "DeleteRec" : "RecallRec");
  if (area == nullptr) return;
  TDbfHandle& h = area->dbf;
  if (Shared(*area) && !IsLocked(h.currentRecord)) {
    SetError(1200, deleted ? h.fileName + " Record not locked [DeleteRec]"
                           : std::string("Record not locked [RecallRec]"));
    return;
  }
  if (!deleted) RefreshRecordCount(*area);
  if (h.currentRecord < 1 || h.currentRecord > h.recordCount) {
    SetError(1103, h.fileName + " at EOF [" + tag + "]");
    return;
  }
  DropReadAhead(*area);
  area->buffer[0] = deleted ? 1 : 0;
  h.record[0] = deleted ? kDeletedFlag : kLiveFlag;
  PutDbfDeletionFlag(h, h.currentRecord);
  // The flag written is the buffer's origin from now on: a later Replace of this buffer
  // does not count it as a change of its own.
  if (ErrorCode() == 0 && area->bufferImageRecord == h.currentRecord &&
      !area->bufferImage.empty()) {
    area->bufferImage[0] = h.record[0];
  }
}

}  // namespace

void Append() {
  SetErrorCode(0);
  TWorkArea* area = InUse("Append");
  if (area == nullptr) return;
  TDbfHandle& h = area->dbf;
  if (Shared(*area) && area->lockState != LockState::kAppendLock) {
    SetError(5, "File must be locked to append: " + h.fileName + " [APPEND]");
    return;
  }
  if (!area->countHeldUnderAppendLock) {
    RefreshRecordCount(*area);
    area->countHeldUnderAppendLock = area->lockState == LockState::kAppendLock;
  }
  DropReadAhead(*area);
  BufferToDbf(*area);
  const bool maintained = Maintained(*area);
  IndexLockBracket bracket(maintained);
  const std::uint32_t count = h.recordCount;
  const std::uint32_t current = h.currentRecord;
  const ChangeState state = h.changeState;
  // Write-behind while no other program can append (exclusive, or the append lock held: an
  // append without it was refused above) and no index takes keys: an index entry must never
  // name a record the file does not hold, and a record and its keys go in together.
  AppendDbfRecord(h, !maintained);
  if (ErrorCode() != 0) return;
  DbfToBuffer(*area);
  // The record and its keys go in together: when an index cannot take the key (the index
  // module has taken its keys back out by then), the record is taken back too.
  if (maintained) {
    const bool added = MaintainOrUndo(
        [] {
          if (Index().addKeys) Index().addKeys();
        },
        [&] { return UndoAppend(h, count, current, state); });
    if (!added) return;
    if (Index().storeCurrentKeys) Index().storeCurrentKeys();
  }
  h.bof = h.eof = false;
}

void Replace() {
  SetErrorCode(0);
  TWorkArea* area = InUse("Replace");
  if (area == nullptr) return;
  TDbfHandle& h = area->dbf;
  area->replaceConflicts.clear();
  if (h.currentRecord < 1) {
    SetError(212, "Database \"" + h.fileName + "\" is empty. [REPLACE]");
    return;
  }
  if (h.currentRecord > h.recordCount) {
    SetError(212, "Database \"" + h.fileName + "\" is at EOF. [REPLACE]");
    return;
  }
  if (Shared(*area) && !IsLocked(h.currentRecord)) {
    SetError(1200,
             "Record #" + std::to_string(h.currentRecord) + " in " + h.fileName + " [REPLACE]");
    return;
  }
  DropReadAhead(*area);
  const bool maintained = Maintained(*area);
  IndexLockBracket bracket(maintained);
  if (maintained && area->swapBuffer.size() != area->buffer.size()) {
    SetError(254, h.fileName + " Swap-buffer NIL. [REPLACE]");
    return;
  }
  // The caller's values and the image they were read from. Every failure below puts both
  // back, so that the caller can try the same write again.
  const std::vector<std::uint8_t> wanted(area->buffer.begin(), area->buffer.end());
  std::vector<std::uint8_t> base = area->bufferImage;
  const std::uint32_t baseRecord = area->bufferImageRecord;
  const auto putCallerBack = [&] {
    std::copy(wanted.begin(), wanted.end(), area->buffer.begin());
    area->bufferImage = base;
    area->bufferImageRecord = baseRecord;
  };

  // The record as the file holds it now. On an exclusive table the image this work area
  // last read or wrote is it; on a shared one it is read again under the record lock (and
  // the index lock bracket), after which no other program can change it. The read leaves
  // the position as it was (a beginning-of-file flag stays on).
  const bool imageKnown = area->exclusive && h.imageRecord == h.currentRecord &&
                          h.image.size() == h.record.size() && h.WrittenCount() >= h.currentRecord;
  if (!imageKnown) {
    const bool bof = h.bof;
    const bool eof = h.eof;
    GetDbfRecord(h, h.currentRecord);
    h.bof = bof;
    h.eof = eof;
    if (ErrorCode() != 0) {
      putCallerBack();
      return;
    }
  }
  const std::vector<std::uint8_t> stored = imageKnown ? h.image : h.record;
  // A buffer not filled from this record (or from an image of another size) has no known
  // origin: the whole buffer is this edit's, as if the stored record were its origin.
  if (baseRecord != h.currentRecord || base.size() != stored.size()) base = stored;

  // The buffer as an image, converted over its origin (a two-digit year that shows the
  // origin's date keeps the origin's century), and the origin as a buffer.
  h.record = base;
  BufferToDbf(*area);
  const std::vector<std::uint8_t> edited = h.record;
  std::vector<std::uint8_t> baseBuffer(area->buffer.size());
  RecordToFieldBuffer(base, h.fields, area->slotOffsets, baseBuffer, CurrentDateFormat());
  MergedRecord merged = MergeRecordImages(
      base, stored, edited,
      ChangedUnits(base, edited, baseBuffer, wanted, h.fields, area->slotOffsets), h.fields);

  if (maintained) {
    // The stored (old) keys; only the indexes whose key changes are positioned on them, when
    // the new keys are known.
    h.record = stored;
    DbfToBuffer(*area);
    if (Index().storeCurrentKeys) Index().storeCurrentKeys();
    if (ErrorCode() != 0) {
      putCallerBack();
      return;
    }
  }
  h.record = std::move(merged.image);
  RewriteDbfRecord(h, h.currentRecord, stored);
  if (ErrorCode() != 0) {
    putCallerBack();
    return;
  }
  DbfToBuffer(*area);
  // The new image and the new keys go in together: when an index cannot take its new key
  // (the index module has put the old keys back by then), the stored image is written back.
  if (maintained) {
    const bool updated = MaintainOrUndo(
        [] {
          if (Index().updateKeys) Index().updateKeys();
        },
        [&] {
          h.record = stored;
          PutDbfRecord(h, h.currentRecord);
          putCallerBack();
          return ErrorCode() == 0;
        });
    if (!updated) return;
  }
  area->replaceConflicts = std::move(merged.conflicts);
}

std::vector<int> ReplaceConflicts() {
  const TWorkArea* area = CurrentArea();
  return area != nullptr ? area->replaceConflicts : std::vector<int>();
}

void DeleteRec() { WriteFlag("DeleteRec", true); }
void RecallRec() { WriteFlag("RecallRec", false); }

}  // namespace payquill
