// TKsDataSet: the window of record buffers around the table cursor.
#include <algorithm>
#include <limits>

#include "table/data_link.h"
#include "table/data_set.h"
#include "table/data_source.h"

namespace payquill {

void TKsDataSet::ClearWindow() {
  windowCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TKsDataSet::StartWindow() {
  windowCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Strong guarantee: when an allocation fails, the buffers made by this call are released
// (by their owners) and the previous array stays in place.
void TKsDataSet::AllocateBuffers(std::int32_t count) {
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  if (n == buffers_.size()) return;
  std::vector<std::unique_ptr<std::uint8_t[]>> next(n);
  for (std::size_t i = buffers_.size(); i < n; ++i) {
    next[i] = std::make_unique<std::uint8_t[]>(recordSize_);  // zero-filled
  }
  const std::size_t keep = std::min(n, buffers_.size());
  for (std::size_t i = 0; i < keep; ++i) next[i] = std::move(buffers_[i]);
  buffers_ = std::move(next);  // the buffers not kept are freed with the old array
}

void TKsDataSet::MoveBuffer(std::int32_t from, std::int32_t to) {
  const std::int32_t count = AllocatedBufferCount();
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  const auto begin = buffers_.begin();
  if (from < to) {
    std::rotate(begin + from, begin + from + 1, begin + to + 1);
  } else {
    std::rotate(begin + to, begin + from, begin + from + 1);
  }
}

bool TKsDataSet::FetchRecord(std::int32_t index, FetchMode mode) {
  std::uint8_t* buffer = Buffers(index);
  if (buffer == nullptr) return false;  // no buffers: the data set is closed
  bool ok = false;
  switch (mode) {
    case FetchMode::kCurrent:
      ok = dataSource_->TableRefresh();
      break;
    case FetchMode::kNext:
      ok = dataSource_->TableNext();
      break;
    case FetchMode::kPrior:
      ok = dataSource_->TablePrior();
      break;
  }
  buffer[0] = dataSource_->IsRecordDeleted() ? '*' : ' ';
  if (ok || mode == FetchMode::kCurrent) {
    LoadBuffer(buffer);
    std::int32_t bookmark = BookmarkOf(buffer);
    buffer[positionFlagOffset_] = dataSource_->GetBookmark(bookmark);
    SetBookmarkOf(buffer, bookmark);
  }
  return ok;
}

void TKsDataSet::PositionCursor(std::int32_t index) {
  if (index == currentRecord_) return;
  const std::uint8_t* buffer = Buffers(index);
  if (buffer == nullptr) return;
  switch (PositionFlagOf(buffer)) {
    case 0: {
      std::int32_t bookmark = BookmarkOf(buffer);
      dataSource_->SetToBookmark(bookmark);
      break;
    }
    case 1:
      dataSource_->TableFirst();
      bof_ = true;
      break;
    case 2:
      dataSource_->TableLast();
      eof_ = true;
      break;
    default:
      break;
  }
  currentRecord_ = index;
}

void TKsDataSet::SyncCursor() {
  if (windowCount_ > 0) PositionCursor(activeRecord_);
}

bool TKsDataSet::FetchNext() {
  FetchMode mode = FetchMode::kNext;
  if (windowCount_ > 0) {
    PositionCursor(windowCount_ - 1);
    // The row being inserted is not in the table yet: the cursor stands on the record it
    // was inserted before, which is the next row.
    if (state_ == TKsDataSetState::tsInsert && currentRecord_ == activeRecord_ &&
        PositionFlagOf(ActiveBuffer()) == 0) {
      mode = FetchMode::kCurrent;
    }
  } else if (currentRecord_ == -1) {
    mode = FetchMode::kCurrent;
  }
  if (!FetchRecord(windowCount_, mode)) {
    currentRecord_ = -1;
    return false;
  }
  if (windowCount_ == 0) {
    StartWindow();
  } else if (windowCount_ < windowSize_) {
    ++windowCount_;
  } else {
    MoveBuffer(0, windowCount_);  // the oldest row becomes the scratch buffer
  }
  currentRecord_ = windowCount_ - 1;
  return true;
}

bool TKsDataSet::FetchPrior() {
  FetchMode mode = FetchMode::kPrior;
  if (windowCount_ > 0) {
    PositionCursor(0);
  } else if (currentRecord_ == -1) {
    mode = FetchMode::kCurrent;
  }
  if (!FetchRecord(windowCount_, mode)) {
    currentRecord_ = -1;
    return false;
  }
  if (windowCount_ == 0) {
    StartWindow();
  } else {
    MoveBuffer(windowCount_, 0);
    if (windowCount_ < windowSize_) {
      ++windowCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

bool TKsDataSet::FetchCurrentAsPrior() {
  if (windowCount_ >= windowSize_) return false;
  if (windowCount_ > 0) PositionCursor(0);
  if (!FetchRecord(windowCount_, FetchMode::kCurrent)) {
    currentRecord_ = -1;
    return false;
  }
  if (windowCount_ == 0) {
    StartWindow();
  } else {
    MoveBuffer(windowCount_, 0);
    ++windowCount_;  // below windowSize_ (checked above)
    ++activeRecord_;
  }
  currentRecord_ = 0;
  return true;
}

std::int32_t TKsDataSet::FillNext() {
  std::int32_t count = 0;
  while (windowCount_ < windowSize_ && FetchNext()) ++count;
  return count;
}

std::int32_t TKsDataSet::FillPrior() {
  std::int32_t count = 0;
  while (windowCount_ < windowSize_ && FetchPrior()) ++count;
  return count;
}

void TKsDataSet::SetWindowSize(std::int32_t size) {
  size = std::max(size, 1);  // a window always has room for the active row
  if (size == windowSize_) return;
  if (size < windowSize_ && windowCount_ > 0) {
    // Keep the rows from the lowest first row of any link (or the active row) onward. The
    // bounds keep the active row inside the smaller window and every moved index inside the
    // allocated buffers, whatever ranges inactive links hold.
    std::int32_t first = activeRecord_;
    for (const TKsDataLink* link : chain_) first = std::min(first, link->FirstRecord());
    first = std::max({first, activeRecord_ - size + 1, 0});
    first = std::min(first, windowSize_ + 1 - size);
    for (std::int32_t i = 0; i < size; ++i) MoveBuffer(first + i, i);
    activeRecord_ -= first;
    if (currentRecord_ != -1) currentRecord_ -= first;
    // Only rows that held records before the shift hold records after it.
    windowCount_ = std::min(windowCount_ - first, size);
    if (currentRecord_ >= windowCount_) currentRecord_ = -1;
    for (TKsDataLink* link : chain_) link->firstRecord_ -= first;
  }
  AllocateBuffers(size + 1);
  windowSize_ = size;
  FillNext();
  const std::int32_t k = FillPrior();
  for (TKsDataLink* link : chain_) link->firstRecord_ += k;
}

void TKsDataSet::Resync(bool exact) {
  // A closed data set has no buffers to fill: starting a window here would count a row
  // that no buffer holds.
  if (!cursorOpen_) return;
  if (exact) {
    currentRecord_ = -1;
    // A table without records has no row to show: the fetched buffer would be a blank
    // phantom row that Delete, Restore or Edit would then act on.
    if (!FetchRecord(windowCount_, FetchMode::kCurrent) && dataSource_->GetRecordCount() == 0) {
      ClearWindow();
      DataEvent(TKsDataEvent::teDataSetChange, 0);
      return;
    }
  } else if (!FetchRecord(windowCount_, FetchMode::kCurrent) &&
             !FetchRecord(windowCount_, FetchMode::kNext) &&
             !FetchRecord(windowCount_, FetchMode::kPrior)) {
    ClearWindow();
    DataEvent(TKsDataEvent::teDataSetChange, 0);
    return;
  }
  std::int32_t count = activeRecord_;
  MoveBuffer(windowCount_, 0);
  StartWindow();
  while (count > 0 && FetchPrior()) --count;
  FillNext();
  FillPrior();
  if (exact) SyncCursor();
  DataEvent(TKsDataEvent::teDataSetChange, 0);
}

}  // namespace payquill
