#include "engine/record_write.h"

#include <algorithm>
#include <string>

#include "engine/dbf_append.h"
#include "engine/dbf_header.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/locks.h"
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
  AppendDbfRecord(h);
  if (ErrorCode() != 0) return;
  DbfToBuffer(*area);
  if (maintained) {
    if (Index().addKeys) Index().addKeys();
    if (Index().storeCurrentKeys) Index().storeCurrentKeys();
  }
  h.bof = h.eof = false;
}

void Replace() {
  SetErrorCode(0);
  TWorkArea* area = InUse("Replace");
  if (area == nullptr) return;
  TDbfHandle& h = area->dbf;
  if (h.currentRecord < 1) {
    SetError(212, "Database \"" + h.fileName + "\" is empty. [REPLACE]");
    return;
  }
  if (h.currentRecord > h.recordCount) {
    SetError(212, "Database \"" + h.fileName + "\" is at EOF. [REPLACE]");
    return;
  }
  if (Shared(*area) && !IsLocked(h.currentRecord)) {
    SetError(1200, "Record #" + std::to_string(h.currentRecord) + " in " + h.fileName +
                       " [REPLACE]");
    return;
  }
  DropReadAhead(*area);
  const bool maintained = Maintained(*area);
  IndexLockBracket bracket(maintained);
  if (maintained) {
    if (area->swapBuffer.size() != area->buffer.size()) {
      SetError(254, h.fileName + " Swap-buffer NIL. [REPLACE]");
      return;
    }
    // Position the indexes on the stored (old) keys, then put the caller's values back.
    std::copy(area->buffer.begin(), area->buffer.end(), area->swapBuffer.begin());
    GetDbfRecord(h, h.currentRecord);
    if (ErrorCode() == 0) {
      DbfToBuffer(*area);
      if (Index().synchronise) Index().synchronise();
      if (Index().storeCurrentKeys) Index().storeCurrentKeys();
    }
    std::copy(area->swapBuffer.begin(), area->swapBuffer.end(), area->buffer.begin());
    if (ErrorCode() != 0) return;
  }
  BufferToDbf(*area);
  PutDbfRecord(h, h.currentRecord);
  if (ErrorCode() != 0) return;
  DbfToBuffer(*area);
  if (maintained && Index().updateKeys) Index().updateKeys();
}

void DeleteRec() { WriteFlag("DeleteRec", true); }
void RecallRec() { WriteFlag("RecallRec", false); }

}  // namespace payquill
