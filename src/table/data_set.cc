// TKsDataSet: opening and closing, states, notifications, disabled controls, deleted marks.
#include "table/data_set.h"

#include <algorithm>
#include <stdexcept>

#include "engine/debug_check.h"
#include "table/data_link.h"
#include "table/data_source.h"
#include "table/field.h"
#include "table/ks_messages.h"

namespace payquill {

TKsDataSet::TKsDataSet(TKsDataSource* dataSource) : dataSource_(dataSource) {}

TKsDataSet::~TKsDataSet() {
  CloseQuietly();
  // CloseQuietly still needed the data source to tell the links about the close. From here on
  // DataEvent has nowhere to forward to, so removing the fields notifies no link.
  dataSource_ = nullptr;
  DestroyFields();
}

// --- Opening and closing ---

void TKsDataSet::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(*this);
  try {
    OpenCursor();
    SetState(TKsDataSetState::tsBrowse);
  } catch (...) {
    // Does nothing when OpenCursor threw, as the state never left tsInactive. It matters when a
    // reaction to tsBrowse threw: the links are told of the close before the buffers go. AfterOpen
    // runs outside the try, so an exception from it leaves the data set open.
    SetState(TKsDataSetState::tsInactive);
    CloseCursor();
    throw;
  }
  if (AfterOpen) AfterOpen(*this);
}

void TKsDataSet::Close() {
  if (!Active()) return;
  if (BeforeClose) BeforeClose(*this);
  // The links go inactive while the buffers still exist. The other order would leave an active
  // data set without an open cursor, which CheckInvariants reports.
  SetState(TKsDataSetState::tsInactive);
  CloseCursor();
  if (AfterClose) AfterClose(*this);
}

// While the data set is destroyed: close without BeforeClose/AfterClose.
void TKsDataSet::CloseQuietly() {
  if (!Active()) {
    if (cursorOpen_) CloseCursor();
    return;
  }
  SetState(TKsDataSetState::tsInactive);
  CloseCursor();
}

void TKsDataSet::OpenCursor() {
  // Set first because FitWindowToLinks returns at once while the cursor is not open.
  cursorOpen_ = true;
  AssignOffsets();
  // Computed in 32 bits so that the size test sees the true sum before it is narrowed to 16 bits.
  // Example: 20 bytes of field data put the flag at 21, and with a 4-byte bookmark the record
  // takes 26 bytes.
  const std::uint32_t flagOffset = 1u + RecordDataSize();
  const std::uint16_t bookmarkSize = dataSource_->GetBookmarkSize();
  const std::uint32_t recordSize = flagOffset + 1u + bookmarkSize;
  if (recordSize > 0xFFFF) throw std::length_error("record buffer larger than 65535 bytes");
  positionFlagOffset_ = static_cast<std::uint16_t>(flagOffset);
  bookmarkSize_ = bookmarkSize;
  recordSize_ = static_cast<std::uint16_t>(recordSize);
  dataSource_->TableFirst();
  FitWindowToLinks();
  bof_ = true;
}

void TKsDataSet::CloseCursor() {
  AllocateBuffers(0);
  windowSize_ = 0;
  ClearWindow();
  cursorOpen_ = false;
}

void TKsDataSet::SetState(TKsDataSetState state) {
  if (state == state_) return;
  state_ = state;
  // Cleared before the links hear of the new state. Setting the same state again returns above and
  // keeps the mark.
  modified_ = false;
  DataEvent(TKsDataEvent::teUpdateState, 0);
}

// --- Notifications ---

void TKsDataSet::DataEvent(TKsDataEvent event, TKsEventInfo info) {
  if constexpr (kDebugChecks) DebugCheck("a data set change", CheckInvariants());
  // Runs even while controls are disabled: the record counts as modified and the field is told,
  // only the links are not.
  if (event == TKsDataEvent::teFieldChange) {
    modified_ = true;
    if (TKsField* field = InfoField(info)) field->Change();
  }
  if (disableCount_ == 0) {
    if (dataSource_ != nullptr) dataSource_->DataEvent(event, info);
    return;
  }
  // Controls are disabled: hold back a layout change (also for a close); drop the rest.
  if (event == TKsDataEvent::teLayoutChange ||
      (event == TKsDataEvent::teUpdateState && state_ == TKsDataSetState::tsInactive)) {
    heldBack_ = TKsDataEvent::teLayoutChange;
  }
}

void TKsDataSet::DisableControls() {
  if (disableCount_ == 0) {
    // Only the outermost call records the state, so nested pairs compare against the state before
    // the first one.
    disabledState_ = state_;
    heldBack_ = TKsDataEvent::teDataSetChange;
  }
  ++disableCount_;
}

void TKsDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ != 0) return;
  // Closing and reopening while disabled ends in the same state, so no state event is sent. The
  // close has set heldBack_ to teLayoutChange, though, and that event makes the links rebuild.
  if (disabledState_ != state_) DataEvent(TKsDataEvent::teUpdateState, 0);
  if (disabledState_ != TKsDataSetState::tsInactive && state_ != TKsDataSetState::tsInactive) {
    DataEvent(heldBack_, 0);
  }
}

void TKsDataSet::DoCalcFields() {
  if (OnCalcFields) OnCalcFields(*this);
}

void TKsDataSet::DoNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}

// --- Links ---

void TKsDataSet::UnchainLink(const TKsDataLink* link) {
  // Otherwise chain_ would keep a pointer to a departed link until FitWindowToLinks next rebuilds
  // it.
  chain_.erase(std::remove(chain_.begin(), chain_.end(), link), chain_.end());
}

void TKsDataSet::FitWindowToLinks() {
  if (dataSource_ == nullptr || !cursorOpen_) return;
  chain_ = dataSource_->DataLinks();
  // Starts at 1 so that the window has a row even without links. Links of 1, 5 and 3 rows give a
  // window of 5.
  std::int32_t need = 1;
  for (const TKsDataLink* link : chain_) need = std::max(need, link->BufferCount());
  SetWindowSize(need);
  SyncCursor();
}

// --- Record buffers ---

std::uint8_t* TKsDataSet::Buffers(std::int32_t index) const {
  if (index < 0 || index >= AllocatedBufferCount()) return nullptr;
  return buffers_[static_cast<std::size_t>(index)].get();
}

std::uint8_t* TKsDataSet::ActiveBuffer() const {
  return buffers_.empty() ? nullptr : Buffers(activeRecord_);
}

std::uint8_t TKsDataSet::PositionFlagOf(const std::uint8_t* buffer) const {
  return buffer[positionFlagOffset_];
}

std::int32_t TKsDataSet::BookmarkOf(const std::uint8_t* buffer) const {
  const std::uint8_t* p = buffer + positionFlagOffset_ + 1;
  std::uint32_t v = 0;
  const int n = std::min<int>(bookmarkSize_, 4);
  // Built byte by byte, so neither alignment nor the host's byte order matters. Record 300 is
  // stored as 2C 01 00 00 and read as 44 + 256. A bookmark shorter than 4 bytes leaves the high
  // bytes zero.
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

void TKsDataSet::SetBookmarkOf(std::uint8_t* buffer, std::int32_t bookmark) const {
  std::uint8_t* p = buffer + positionFlagOffset_ + 1;
  const auto v = static_cast<std::uint32_t>(bookmark);
  const int n = std::min<int>(bookmarkSize_, 4);
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool TKsDataSet::IsDeleted() const {
  const std::uint8_t* buffer = ActiveBuffer();
  return buffer != nullptr && buffer[0] == '*';
}

bool TKsDataSet::IsDeletedAt(std::int32_t index) const {
  // An index equal to windowSize_ is accepted: it is the scratch buffer.
  if (buffers_.empty() || index < 0 || index > windowSize_) return false;
  const std::uint8_t* buffer = Buffers(index);
  return buffer != nullptr && buffer[0] == '*';
}

void TKsDataSet::SetDeletedAt(std::int32_t index, bool deleted) {
  if (buffers_.empty() || index < 0 || index > windowSize_) return;
  if (std::uint8_t* buffer = Buffers(index)) buffer[0] = deleted ? '*' : ' ';
}

std::int32_t TKsDataSet::GetRecordCount() {
  if (state_ == TKsDataSetState::tsInactive) RaiseKsError(57355);
  return dataSource_->GetRecordCount();
}

}  // namespace payquill
