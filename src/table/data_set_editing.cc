// TKsDataSet: navigation and editing.
#include <cstring>

#include "table/data_set.h"
#include "table/data_source.h"
#include "table/ks_messages.h"

namespace payquill {
namespace {

bool IsEditing(TKsDataSetState s) {
  return s == TKsDataSetState::tsEdit || s == TKsDataSetState::tsInsert;
}

// Calls a confirm event (okToProceed starts true); true when the operation may go on.
bool Confirm(const TKsDataSetNotifyConfirmEvent& handler, TKsDataSet& dataSet) {
  // Without a handler the operation goes ahead.
  bool ok = true;
  if (handler) handler(dataSet, ok);
  return ok;
}

void Notify(const TKsDataSetNotifyEvent& handler, TKsDataSet& dataSet) {
  if (handler) handler(dataSet);
}

}  // namespace

// --- Navigation ---

bool TKsDataSet::First() {
  // A pending edit is posted first. If BeforePost refuses or the write fails, the window is left
  // as it is and the move is given up.
  if (!CheckBrowseMode()) return false;
  ClearWindow();
  const bool result = dataSource_->TableFirst();
  FillNext();
  bof_ = true;
  SyncCursor();
  DataEvent(TKsDataEvent::teDataSetChange, 0);
  return result;
}

bool TKsDataSet::Last() {
  if (!CheckBrowseMode()) return false;
  ClearWindow();
  const bool result = dataSource_->TableLast();
  FillPrior();
  eof_ = true;
  SyncCursor();
  DataEvent(TKsDataEvent::teDataSetChange, 0);
  return result;
}

bool TKsDataSet::MoveBy(std::int32_t distance) {
  if (!CheckBrowseMode()) return false;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    std::int32_t scrolled = 0;  // how far the rows moved inside the window
    // At most one of the two loops runs, as the sign of distance decides. Example: a full window
    // of 5 with active row 4 and distance 2 fetches twice, the active index stays 4 and scrolled
    // ends at -2.
    for (std::int32_t step = 0; step < distance; ++step) {
      if (activeRecord_ >= windowCount_ - 1) {
        // Read before the fetch, because a fetch into a window with room raises windowCount_ and
        // moves no rows up.
        const bool full = windowCount_ >= windowSize_;
        if (!FetchNext()) {
          eof_ = true;
          break;
        }
        if (full) --scrolled;
        // In a full window the new record has taken the last row, where the active index already
        // stands. In a window with room the count has grown, so the index still has to advance.
        if (activeRecord_ >= windowCount_ - 1) continue;
      }
      ++activeRecord_;
    }
    for (std::int32_t step = 0; step < -distance; ++step) {
      if (activeRecord_ < 1) {
        const bool full = windowCount_ >= windowSize_;
        if (!FetchPrior()) {
          bof_ = true;
          break;
        }
        if (full) ++scrolled;
        // If the fetch pushed the active index down along with its record, step back onto the new
        // row; at 0 it is there already.
        if (activeRecord_ > 0) --activeRecord_;
      } else {
        --activeRecord_;
      }
    }
    SyncCursor();
    DataEvent(TKsDataEvent::teDataSetChange, 0);
    DataEvent(TKsDataEvent::teDataSetScroll, scrolled);
  }
  return !bof_ && !eof_;
}

bool TKsDataSet::Next() {
  MoveBy(1);
  return !eof_;
}

bool TKsDataSet::Prior() {
  MoveBy(-1);
  return !bof_;
}

void TKsDataSet::Refresh() {
  if (!CheckBrowseMode()) return;
  SyncCursor();
  dataSource_->TableRefresh();
  Resync(false);
}

// --- Editing ---

bool TKsDataSet::CheckBrowseMode() {
  if (state_ == TKsDataSetState::tsInactive) RaiseKsError(57355);
  DataEvent(TKsDataEvent::teCheckBrowseMode, 0);
  // Tested after the notification, so a state change made by a control's reaction is taken into
  // account.
  if (IsEditing(state_)) return Post();
  return true;
}

void TKsDataSet::CheckCanModify() const {
  if (!cursorOpen_) RaiseKsError(57356);
}

void TKsDataSet::UpdateRecord() {
  if (!IsEditing(state_)) RaiseKsError(57354);
  DataEvent(TKsDataEvent::teUpdateRecord, 0);
}

void TKsDataSet::InitRecord(std::uint8_t* buffer) {
  dataSource_->ClearFields();
  LoadBuffer(buffer);
  // The deleted mark is not a field, so LoadBuffer does not set it. Position flag and bookmark are
  // left to the callers.
  buffer[0] = ' ';
}

bool TKsDataSet::BeginInsert() {
  if (!CheckBrowseMode()) return false;
  CheckCanModify();
  const bool ok = Confirm(BeforeInsert, *this);
  dataSource_->GetBookmark(dataSource_->InsertOriginRef());  // whatever the handler said
  return ok;
}

void TKsDataSet::EndInsert() {
  SetState(TKsDataSetState::tsInsert);
  try {
    DoNewRecord();
  } catch (...) {
    // The insert stands even when OnNewRecord throws: the state remains tsInsert, and the links
    // and AfterInsert are still told before the exception goes on.
    modified_ = false;
    DataEvent(TKsDataEvent::teDataSetChange, 0);
    Notify(AfterInsert, *this);
    throw;
  }
  // Values filled in by OnNewRecord do not count as a change, so Post cancels a new row that
  // nobody touched.
  modified_ = false;
  DataEvent(TKsDataEvent::teDataSetChange, 0);
  Notify(AfterInsert, *this);
}

void TKsDataSet::Insert() { InsertRow(true); }

// The scratch buffer takes the active row's place; the rows from there move down one.
// Without initRecord the buffer keeps what it holds (EnterEditQuietly on an empty table).
void TKsDataSet::InsertRow(bool initRecord) {
  if (!BeginInsert()) return;
  MoveBuffer(windowCount_, activeRecord_);
  std::uint8_t* buffer = ActiveBuffer();
  if (initRecord) InitRecord(buffer);
  if (windowCount_ == 0) {
    buffer[positionFlagOffset_] = 1;
  } else {
    // Position of the record it was inserted before: flag and bookmark.
    std::memcpy(buffer + positionFlagOffset_, Buffers(activeRecord_ + 1) + positionFlagOffset_,
                bookmarkSize_ + 1u);
  }
  // In a full window the count stays and the last row drops out into the scratch buffer: A B C D
  // with active row 1 becomes A, new, B, C, with D as scratch.
  if (windowCount_ < windowSize_) ++windowCount_;
  EndInsert();
}

void TKsDataSet::Append() {
  if (!BeginInsert()) return;
  ClearWindow();
  std::uint8_t* buffer = Buffers(0);  // stays the new row wherever the fetches move it
  InitRecord(buffer);
  buffer[positionFlagOffset_] = 2;
  windowCount_ = 1;
  bof_ = false;
  if (FetchCurrentAsPrior()) FillPrior();
  SyncCursor();
  dataSource_->TableNext();
  DataEvent(TKsDataEvent::teDataSetChange, 0);
  // The fetches and cursor moves above can leave another record's values in the field buffer, so
  // it is blanked again before OnNewRecord sees it. The pointer still fits because buffers change
  // places without being copied.
  InitRecord(buffer);
  EndInsert();
}

void TKsDataSet::Edit() {
  if (IsEditing(state_)) return;
  if (GetRecordCount() == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  if (!Confirm(BeforeEdit, *this)) return;
  SyncCursor();
  dataSource_->TableRefresh();  // re-reads the record into the field buffer
  SetState(TKsDataSetState::tsEdit);
  Notify(AfterEdit, *this);
}

void TKsDataSet::EnterEditQuietly() {
  if (IsEditing(state_)) return;
  if (GetRecordCount() == 0) {
    // Blanking the row would wipe out the field value the application has just written.
    InsertRow(false);
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  // Unlike Edit there is no TableRefresh after this, since a re-read would overwrite the value
  // just written.
  SyncCursor();
  SetState(TKsDataSetState::tsEdit);
}

bool TKsDataSet::Post() {
  // Has to precede the modified_ test: controls store their contents now, and the resulting
  // teFieldChange is what sets the mark.
  UpdateRecord();
  if (!modified_) {
    CancelQuietly();
    return true;
  }
  DataEvent(TKsDataEvent::teCheckBrowseMode, 0);
  bool ok = true;
  if (BeforePost) {
    // Notifications are held back while the handler runs; controls are enabled again even
    // when it raises.
    DisableControls();
    struct Enable {
      TKsDataSet& ds;
      ~Enable() { ds.EnableControls(); }
    } enable{*this};
    BeforePost(*this, ok);
  }
  if (!ok) {
    LoadBuffer(ActiveBuffer());  // show the field buffer's values again
    DataEvent(TKsDataEvent::teDataSetChange, 0);
    return false;
  }
  const bool result =
      state_ == TKsDataSetState::tsEdit ? dataSource_->TablePost() : dataSource_->TableInsert();
  std::uint8_t* buffer = ActiveBuffer();
  // An inserted row still carries its neighbour's position or an end flag. It takes the table's
  // own flag and bookmark before the cursor is synchronised to it.
  std::int32_t bookmark = BookmarkOf(buffer);
  buffer[positionFlagOffset_] = dataSource_->GetBookmark(bookmark);
  SetBookmarkOf(buffer, bookmark);
  SyncCursor();
  SetState(TKsDataSetState::tsBrowse);
  Resync(true);  // shows the record as the table holds it, also after a failed write
  // A failed write shows only in the result: the state is tsBrowse again and AfterPost runs all
  // the same.
  Notify(AfterPost, *this);
  return result;
}

void TKsDataSet::Cancel() { CancelWith(true); }
void TKsDataSet::CancelQuietly() { CancelWith(false); }

void TKsDataSet::CancelWith(bool withEvents) {
  if (!IsEditing(state_)) return;
  DataEvent(TKsDataEvent::teCheckBrowseMode, 0);
  if (withEvents && !Confirm(BeforeCancel, *this)) return;
  SyncCursor();
  // Nothing is written to the table. This clears modified_, and the Resync after it replaces the
  // edited values with the table's.
  SetState(TKsDataSetState::tsBrowse);
  Resync(false);
  SyncCursor();
  DataEvent(TKsDataEvent::teDataSetChange, 0);
  if (withEvents) Notify(AfterCancel, *this);
}

bool TKsDataSet::Delete() { return DeleteOrRestore(false); }
bool TKsDataSet::Restore() { return DeleteOrRestore(true); }

// Deletion marks the record; it stays in the window.
bool TKsDataSet::DeleteOrRestore(bool restore) {
  if (state_ == TKsDataSetState::tsInactive) RaiseKsError(57355);
  bool result = true;
  if (state_ == TKsDataSetState::tsInsert) {
    // A row being inserted is not in the table yet, so both operations just drop it, without their
    // before and after events.
    CancelQuietly();
  } else {
    if (windowCount_ == 0) RaiseKsError(57358);
    DataEvent(TKsDataEvent::teCheckBrowseMode, 0);
    if (Confirm(restore ? BeforeRestore : BeforeDelete, *this)) {
      SyncCursor();
      result = restore ? dataSource_->TableRestore() : dataSource_->TableDelete();
      ActiveBuffer()[0] = restore ? ' ' : '*';
      // Reached from tsEdit as well; the edit ends here without a call to Post.
      SetState(TKsDataSetState::tsBrowse);
      Resync(false);
      Notify(restore ? AfterRestore : AfterDelete, *this);
    }
  }
  SyncCursor();
  // Also sent when the handler refused; result is still true in that case.
  DataEvent(TKsDataEvent::teDataSetChange, 0);
  return result;
}

}  // namespace payquill
