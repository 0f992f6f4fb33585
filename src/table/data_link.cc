/*
 * Keeps one control's view of a data source: whether it is active or editing, and which slice of
 * the data set's window it shows. Notifications enter through DataEvent, which handles state
 * changes first, drops the other events while the link is inactive, moves firstRecord_ and then
 * calls the virtual hooks. Requests run the other way, through dataSource_ to the data set. Both
 * directions translate rows with firstRecord_, so it has to be right before a hook runs.
 */
#include "table/data_link.h"

#include <algorithm>

#include "table/data_set.h"
#include "table/data_source.h"

namespace payquill {

TKsDataLink::~TKsDataLink() {
  // Virtual calls made from here reach this class's versions: the control is gone already.
  SetBufferCount(0);
  // With both flags already false, an UpdateState during the detach finds nothing to change and
  // calls no hook.
  active_ = false;
  editing_ = false;
  SetDataSource(nullptr);
}

void TKsDataLink::SetDataSource(TKsDataSource* source) {
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
  if (source != nullptr) source->AddDataLink(this);
}

TKsDataSet* TKsDataLink::DataSet() const {
  return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TKsDataLink::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  UpdateState();
}

void TKsDataLink::SetBufferCount(std::int32_t count) {
  if (bufferCount_ == count) return;
  bufferCount_ = count;
  if (active_) {
    // Raising the count from 3 to 5 in a window of 3 makes the upper limit -2, so firstRecord_ is
    // negative for a moment. Once the window has grown, the second call lifts it to 0 or more.
    UpdateRange();
    if (TKsDataSet* ds = DataSet()) ds->FitWindowToLinks();
    UpdateRange();
  }
}

std::int32_t TKsDataLink::ActiveRecord() const {
  const TKsDataSet* ds = DataSet();
  return ds != nullptr ? ds->ActiveRecord() - firstRecord_ : 0;
}

void TKsDataLink::SetActiveRecord(std::int32_t row) {
  if (TKsDataSet* ds = DataSet()) ds->SetActiveRecord(row + firstRecord_);
}

std::int32_t TKsDataLink::RecordCount() const {
  const TKsDataSet* ds = DataSet();
  return ds != nullptr ? std::min(bufferCount_, ds->WindowCount()) : 0;
}

bool TKsDataLink::Edit() {
  if (!readOnly_ && dataSource_ != nullptr && dataSource_->State() == TKsDataSetState::tsBrowse) {
    DataSet()->Edit();
  }
  // editing_ changes only through the state notification that Edit sets off, so a refusal by
  // BeforeEdit, or disabled controls, gives false here.
  return editing_;
}

void TKsDataLink::UpdateRecord() {
  struct Reset {
    bool& flag;
    // Clears the flag even when UpdateData throws; left set, it would keep RecordChanged muted.
    ~Reset() { flag = false; }
  } reset{updating_};
  updating_ = true;
  UpdateData();
}

void TKsDataLink::SelectRow(std::int32_t row) {
  if (row == ActiveRecord()) return;
  SetActiveRecord(row);
  if (TKsDataSet* ds = DataSet()) ds->StoreBuffer(ds->ActiveBuffer());
}

void TKsDataLink::DataEvent(TKsDataEvent event, TKsEventInfo info) {
  // Must come before the active_ test, since this event is what activates the link.
  if (event == TKsDataEvent::teUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case TKsDataEvent::teFieldChange:
    case TKsDataEvent::teRecordChange:
      if (!updating_) RecordChanged(InfoField(info));
      break;
    case TKsDataEvent::teDataSetChange:
    case TKsDataEvent::teDataSetScroll:
    case TKsDataEvent::teLayoutChange: {
      // Keep the data set's active row inside the link's range, moving the range as little
      // as possible; Info is how far the window's rows moved (teDataSetScroll).
      const std::int32_t first = firstRecord_ + static_cast<std::int32_t>(info);
      // Example: 3 rows from firstRecord_ 2, active row 4, and the window's rows moved by -1. The
      // range becomes 1..3, delta is 1, and firstRecord_ ends at 2 again, now showing the next
      // record.
      const std::int32_t last = first + bufferCount_ - 1;
      const std::int32_t a = DataSet()->ActiveRecord();
      std::int32_t delta = 0;
      if (a > last) {
        delta = a - last;
      } else if (a < first) {
        delta = a - first;
      }
      firstRecord_ = first + delta;
      if (event == TKsDataEvent::teDataSetChange) {
        DataSetChanged();
      } else if (event == TKsDataEvent::teDataSetScroll) {
        DataSetScrolled(delta);
      } else {
        LayoutChanged();
      }
      break;
    }
    case TKsDataEvent::teUpdateRecord:
      UpdateRecord();
      break;
    case TKsDataEvent::teCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TKsDataEvent::teFocusControl:
      FocusControl(InfoFieldRef(info));
      break;
    default:  // tePropertyChange, teFieldListChange
      break;
  }
}

void TKsDataLink::UpdateState() {
  const TKsDataSetState state =
      dataSource_ != nullptr ? dataSource_->State() : TKsDataSetState::tsInactive;
  SetActive(dataSource_ != nullptr && state != TKsDataSetState::tsInactive);
  SetEditing(dataSource_ != nullptr &&
             (state == TKsDataSetState::tsEdit || state == TKsDataSetState::tsInsert) &&
             !readOnly_);
}

void TKsDataLink::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active) {
    // The range is fitted first, so an ActiveChanged override already sees a valid FirstRecord.
    UpdateRange();
  } else {
    firstRecord_ = 0;
  }
  ActiveChanged();
}

void TKsDataLink::SetEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  EditingChanged();
}

void TKsDataLink::UpdateRange() {
  const TKsDataSet* ds = DataSet();
  if (ds == nullptr) return;
  // Example: window 10, active row 7, 4 rows shown: low is 4 and high is 6, so a firstRecord_ of 0
  // becomes 4.
  const std::int32_t low = std::max(ds->ActiveRecord() - bufferCount_ + 1, 0);
  const std::int32_t high = std::min(ds->WindowSize() - bufferCount_, ds->ActiveRecord());
  if (firstRecord_ < low) firstRecord_ = low;
  if (firstRecord_ > high) firstRecord_ = high;
}

}  // namespace payquill
