// The data source's eighteen table operations of VAdEVor on the engine's work area.
//
// Writes (post, insert, delete, restore) take the record or append lock for the span of one
// write only; a successful write leaves the work area without any lock, also those the
// application took. A lock that cannot be had goes to the lock-failed rule.
#include <string>

#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "memo/memo_stream.h"
#include "table/vadevor.h"

namespace payquill {

std::uint16_t VAdEVor::GetBookmarkSize() { return 4; }

void VAdEVor::GetMField(std::string_view fieldName, const std::vector<std::string>& lines) {
  const int n = CheckField("GetMField", fieldName, 'M');
  if (n == 0) return;
  std::int32_t block = 0;
  MemoStream stream;
  if (!AssignMemo(stream, &block)) return;  // recorded: the table has no memo file
  int io = stream.Rewrite();
  // Lines are separated by hard returns; the text has none at its end.
  for (std::size_t i = 0; io == 0 && i < lines.size(); ++i) {
    io = stream.Write(lines[i]);
    if (io == 0 && i + 1 < lines.size()) io = stream.Write("\r\n");
  }
  const int closed = stream.Close();
  if (io == 0) io = closed;
  if (io != 0) throw EInOutError(io);
  PutIntSlot(payquill::FieldAddress(n), block);
}

std::uint16_t VAdEVor::SetToBookmark(std::int32_t& bookmark) {
  SelectArea("SetToBookmark");
  SetErrorCode(0);
  {
    ScopedReportImmediately quiet(false);
    GO(bookmark);
  }
  return ErrorCode();
}

void VAdEVor::ClearFields() {
  SelectArea("ClearFields");
  ClearRecord();
}

std::uint8_t VAdEVor::GetBookmark(std::int32_t& bookmark) {
  SelectArea("GetBookmark");
  const bool atBof = dBOF();
  const bool atEof = dEOF();
  bookmark = static_cast<std::int32_t>(RecNo());
  if (atEof) return 2;
  return atBof ? 1 : 0;
}

void VAdEVor::GetMemo(std::int32_t block, std::vector<std::string>& lines) {
  SelectArea("GetMemo");
  lines.clear();
  if (block == 0) return;
  MemoStream stream;
  if (!AssignMemo(stream, &block)) return;  // recorded: the table has no memo file
  int io = stream.Reset();
  while (io == 0 && !stream.Eof()) {
    MemoLine line;
    io = stream.ReadLine(&line);
    if (io == 0) lines.push_back(std::move(line.text));
  }
  stream.Close();
  if (io != 0) throw EInOutError(io);
}

std::int32_t VAdEVor::GetRecordCount() {
  SelectArea("GetRecordCount");
  return static_cast<std::int32_t>(payquill::RecCount());
}

bool VAdEVor::IsRecordDeleted() { return Deleted(); }

bool VAdEVor::TableDelete() {
  SelectArea("_Delete");
  if (!payquill::RLock()) return LockFailed(OnRLockFailedOnDelete, "_Delete");
  DeleteRec();
  Unlock();
  return true;
}

bool VAdEVor::TableFirst() {
  SelectArea("_First");
  if (IsWhileOn()) {
    // Within a run of records the first one is found by stepping back to its start.
    while (!dBOF() && ErrorCode() == 0) SKIP(-1);
  } else {
    GoTop();
  }
  return true;
}

bool VAdEVor::TableInsert() {
  SelectArea("_Insert");
  if (!payquill::ALock()) return LockFailed(OnALockFailedOnInsert, "_Insert");
  payquill::Append();
  Unlock();
  if (!WhileHolds()) GO(InsertOrigin());
  return true;
}

bool VAdEVor::TableLast() {
  SelectArea("_Last");
  if (!IsWhileOn()) {
    GoBottom();
  } else if (!dEOF()) {
    while (!dEOF() && ErrorCode() == 0) SKIP(1);
    SKIP(-1);
  }
  return true;
}

bool VAdEVor::TableMoveBy(std::int32_t distance) {
  SelectArea("_MoveBy");
  SKIP(distance);
  return true;
}

bool VAdEVor::TableNext() {
  SelectArea("_Next");
  if (dEOF()) return false;
  SKIP(1);
  return !dEOF();
}

bool VAdEVor::TablePost() {
  SelectArea("_Post");
  lastWriteConflicts_.clear();
  if (!payquill::RLock()) return LockFailed(OnRLockFailedOnPost, "_Post");
  payquill::Replace();
  Unlock();
  // Fields another program changed too kept its values; the data set shows the record as
  // written once the post returns.
  if (TakeWriteConflicts()) ReportWriteConflicts("_Post");
  // The written record may have left the run of records the while condition allows: move
  // to a neighbour inside it, or drop the condition when neither is.
  if (WhileHolds()) return true;
  SKIP(-1);
  if (WhileHolds()) return true;
  if (!dEOF()) {
    SKIP(1);
    if (WhileHolds()) return true;
  }
  Set_While_To("");
  return true;
}

bool VAdEVor::TablePrior() {
  SelectArea("_Prior");
  if (dBOF()) return false;
  SKIP(-1);
  return !dBOF();
}

bool VAdEVor::TableRefresh() {
  SelectArea("_Refresh");
  if (payquill::RecCount() == 0) return false;
  SKIP(0);
  return !dEOF();
}

bool VAdEVor::TableRestore() {
  SelectArea("_Restore");
  if (!payquill::RLock()) return LockFailed(OnRLockFailedOnRestore, "_Restore");
  RecallRec();
  Unlock();
  return true;
}

}  // namespace payquill
