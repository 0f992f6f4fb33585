/*
 * Connects one owned data set with the links attached to it. Change events go to the links first
 * and then to the published handlers, while a moved or changed table reaches the data set's window
 * through a resync. Attaching, detaching, notifying and syncing share the link list, and syncing
 * does nothing while it is empty. The table operations at the end are defaults for a source with
 * no table behind it.
 */
#include "table/data_source.h"

#include <algorithm>

#include "engine/error.h"
#include "table/data_link.h"
#include "table/data_set.h"

namespace payquill {

// links_ and name_ are declared after dataSet_ and do not exist yet while the data set is
// constructed, so its constructor must not call back through this pointer.
TKsDataSource::TKsDataSource() : dataSet_(std::make_unique<TKsDataSet>(this)) {}

// The links go while the data set still exists, because RemoveDataLink also takes them out of its
// chain. The loop ends only if each SetDataSource(nullptr) shrinks links_.
TKsDataSource::~TKsDataSource() {
  // Links are owned by their controls; leave none pointing at a dead data source.
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  dataSet_.reset();
}

void TKsDataSource::SetName(std::string_view name) { name_ = std::string(name); }

TKsDataSetState TKsDataSource::State() const {
  if (dataSet_ == nullptr || dataSet_->FieldCount() == 0) return TKsDataSetState::tsInactive;
  return dataSet_->State();
}

void TKsDataSource::AddDataLink(TKsDataLink* link) {
  links_.push_back(link);
  link->dataSource_ = this;
  if (dataSet_ != nullptr) dataSet_->FitWindowToLinks();
  // SyncFromTable returns early while links_ is empty, so the first link has to trigger it.
  // UpdateState comes last and sees the outcome.
  if (links_.size() == 1) SyncFromTable();
  link->UpdateState();
}

void TKsDataSource::RemoveDataLink(TKsDataLink* link) {
  link->dataSource_ = nullptr;
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  // The data set's chain is rebuilt only when the window is refitted; a detached link must
  // not stay in it, since its control may be destroyed before that happens.
  if (dataSet_ != nullptr) dataSet_->UnchainLink(link);
  link->UpdateState();
}

void TKsDataSource::NotifyDataLinks(TKsDataEvent event, TKsEventInfo info) {
  // A handler may attach or detach links; notify the links attached when this started.
  const std::vector<TKsDataLink*> links = links_;
  for (TKsDataLink* link : links) {
    // An earlier handler may have detached this link and its control may have destroyed it, so the
    // pointer is looked up before it is dereferenced.
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, info);
  }
}

void TKsDataSource::DataEvent(TKsDataEvent event, TKsEventInfo info) {
  // Let through before the state test, because links must also hear of the change to tsInactive.
  if (event == TKsDataEvent::teUpdateState) {
    NotifyDataLinks(event, 0);
    return;
  }
  if (State() == TKsDataSetState::tsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case TKsDataEvent::teFieldChange:
    case TKsDataEvent::teRecordChange:
      if (OnDataChange) OnDataChange(*this, InfoField(info));
      break;
    case TKsDataEvent::teDataSetChange:
    case TKsDataEvent::teDataSetScroll:
    case TKsDataEvent::teLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TKsDataEvent::teUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TKsDataSource::SyncFromTable() {
  if (syncing_ || ErrorCode() != 0 || dataSet_ == nullptr || links_.empty() ||
      dataSet_->State() == TKsDataSetState::tsInactive) {
    return;
  }
  // The destructor clears the flag even when Resync or a handler throws; a flag left set would
  // block later syncs for good.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(syncing_);
  if (dataSet_->DisableCount() == 0) {
    // Without records Resync empties the window, and ClearWindow sets the end flag too, so Eof()
    // alone cannot tell an empty table from a cursor past the last record.
    dataSet_->Resync(true);
    // At the end of a table the data set offers a new record; a table without records
    // (an empty window) just shows nothing.
    if (dataSet_->Eof() && dataSet_->WindowCount() > 0) {
      dataSet_->Append();
    } else {
      dataSet_->CancelQuietly();
    }
  }
}

void TKsDataSource::RefreshActiveRecord() {
  if (dataSet_ == nullptr || links_.empty() || dataSet_->DisableCount() != 0 ||
      dataSet_->ActiveBuffer() == nullptr) {
    return;
  }
  // Copies the fields' variables into the active row's buffer. The links are then notified
  // directly and not through DataEvent, so OnDataChange does not run.
  dataSet_->LoadBuffer(dataSet_->ActiveBuffer());
  dataSet_->EnterEditQuietly();
  dataSet_->SetModified(true);
  NotifyDataLinks(TKsDataEvent::teLayoutChange, 0);
}

// --- DS* event properties ---

#define PAYQUILL_DS_EVENT(Prop, Member, Type)                                                      \
  Type TKsDataSource::DS##Prop() const { return dataSet_ != nullptr ? dataSet_->Member : Type{}; } \
  void TKsDataSource::SetDS##Prop(Type handler) {                                                  \
    if (dataSet_ != nullptr) dataSet_->Member = std::move(handler);                                \
  }

// Each use defines a getter and a setter, here DSAfterCancel and SetDSAfterCancel; both need a
// declaration in the class.
PAYQUILL_DS_EVENT(AfterCancel, AfterCancel, TKsDataSetNotifyEvent)
PAYQUILL_DS_EVENT(AfterDelete, AfterDelete, TKsDataSetNotifyEvent)
PAYQUILL_DS_EVENT(AfterRestore, AfterRestore, TKsDataSetNotifyEvent)
PAYQUILL_DS_EVENT(AfterEdit, AfterEdit, TKsDataSetNotifyEvent)
PAYQUILL_DS_EVENT(AfterInsert, AfterInsert, TKsDataSetNotifyEvent)
PAYQUILL_DS_EVENT(AfterPost, AfterPost, TKsDataSetNotifyEvent)
PAYQUILL_DS_EVENT(BeforeCancel, BeforeCancel, TKsDataSetNotifyConfirmEvent)
PAYQUILL_DS_EVENT(BeforeDelete, BeforeDelete, TKsDataSetNotifyConfirmEvent)
PAYQUILL_DS_EVENT(BeforeRestore, BeforeRestore, TKsDataSetNotifyConfirmEvent)
PAYQUILL_DS_EVENT(BeforeEdit, BeforeEdit, TKsDataSetNotifyConfirmEvent)
PAYQUILL_DS_EVENT(BeforeInsert, BeforeInsert, TKsDataSetNotifyConfirmEvent)
PAYQUILL_DS_EVENT(BeforePost, BeforePost, TKsDataSetNotifyConfirmEvent)

#undef PAYQUILL_DS_EVENT

// --- Defaults of the table operations ---

std::uint16_t TKsDataSource::GetBookmarkSize() { return 4; }
void TKsDataSource::GetMField(std::string_view, const std::vector<std::string>&) {}
std::uint16_t TKsDataSource::SetToBookmark(std::int32_t&) { return 0; }
void TKsDataSource::ClearFields() {}
// Flag 1 means before the first record, so PositionCursor answers such a row with TableFirst and
// not with SetToBookmark.
std::uint8_t TKsDataSource::GetBookmark(std::int32_t&) { return 1; }
void TKsDataSource::GetMemo(std::int32_t, std::vector<std::string>& lines) {
  lines.clear();
  lines.emplace_back("Not linked");
}
std::int32_t TKsDataSource::GetRecordCount() { return 0; }
bool TKsDataSource::IsRecordDeleted() { return false; }
bool TKsDataSource::TableDelete() { return true; }
bool TKsDataSource::TableFirst() { return true; }
bool TKsDataSource::TableInsert() { return true; }
bool TKsDataSource::TableLast() { return true; }
bool TKsDataSource::TableMoveBy(std::int32_t) { return true; }
// FillNext loops until a fetch fails; true here would fill the window with rows that have no
// record behind them.
bool TKsDataSource::TableNext() { return false; }
bool TKsDataSource::TablePost() { return true; }
bool TKsDataSource::TablePrior() { return false; }
bool TKsDataSource::TableRefresh() { return true; }
bool TKsDataSource::TableRestore() { return true; }

}  // namespace payquill
