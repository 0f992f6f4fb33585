// TKsDataLink: how a data-aware control sees a data source. A link receives every
// notification, keeps its own range of rows inside the data set's window of record buffers,
// and asks the data set to edit or to store control contents.
#pragma once

#include <cstdint>

#include "table/data_event.h"

namespace payquill {

// Controls subclass TKsDataLink and override the virtual notifications below.
//
// Range bookkeeping: a link shows BufferCount() rows; FirstRecord() is the index, in the data
// set's window, of its first row. While the link is active the data set's ActiveRecord lies
// in [FirstRecord, FirstRecord + BufferCount - 1]; ActiveRecord() is the active row relative
// to the link's first row (what a grid paints as the current row).
//
// A link is created with BufferCount 1 and no data source. SetDataSource attaches it
// (AddDataLink) and SetDataSource(nullptr) detaches it; the destructor detaches.
class TKsDataLink {
 public:
  TKsDataLink() = default;
  virtual ~TKsDataLink();
  TKsDataLink(const TKsDataLink&) = delete;
  TKsDataLink& operator=(const TKsDataLink&) = delete;

  TKsDataSource* DataSource() const { return dataSource_; }
  // Detaches from the current data source, then attaches to `source` when it is set (this
  // happens even when `source` is the current one).
  void SetDataSource(TKsDataSource* source);
  // The data source's data set; nullptr without a data source.
  TKsDataSet* DataSet() const;

  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool Updating() const { return updating_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  std::int32_t BufferCount() const { return bufferCount_; }
  void SetBufferCount(std::int32_t count);
  std::int32_t FirstRecord() const { return firstRecord_; }

  // The data set's ActiveRecord - FirstRecord. Setting it sets the data set's ActiveRecord to
  // `row` + FirstRecord and nothing else (used while painting rows).
  std::int32_t ActiveRecord() const;
  void SetActiveRecord(std::int32_t row);
  // min(BufferCount, the data set's WindowCount): how many of the link's rows hold records.
  std::int32_t RecordCount() const;

  TKsField* Field() const { return field_; }

  // Starts editing when the link is writable and the data set browses; true when the link
  // is editing afterwards.
  bool Edit();
  // Asks the control to store its contents (UpdateData) with Updating() set meanwhile.
  void UpdateRecord();
  // Makes `row` (relative to FirstRecord) the active row and copies its values into the
  // work area's field buffer. Nothing when `row` is already active.
  void SelectRow(std::int32_t row);

  // Entry point of every notification (called by the data source).
  void DataEvent(TKsDataEvent event, TKsEventInfo info);
  // Active := the data source is set and not tsInactive; Editing := it is in tsEdit or
  // tsInsert and the link is not read-only.
  void UpdateState();

 protected:
  // --- Notifications; controls override these. Defaults in brackets. ---
  virtual void ActiveChanged() {}                            // [nothing]
  virtual void CheckBrowseMode() {}                          // [nothing]
  virtual void DataSetChanged() { RecordChanged(nullptr); }  // [RecordChanged(nil)]
  virtual void DataSetScrolled(std::int32_t distance) { DataSetChanged(); }
  virtual void EditingChanged() {}                    // [nothing]
  virtual void FocusControl(TKsField** field) {}      // [nothing]
  virtual void LayoutChanged() { DataSetChanged(); }  // [DataSetChanged]
  virtual void RecordChanged(TKsField* field) {}      // [nothing]
  virtual void UpdateData() {}                        // [nothing]

 public:
  // Binds the link to a field (nil for row-based links). [stores it in Field]
  virtual void SetField(TKsField* field) { field_ = field; }

 private:
  friend class TKsDataSource;
  friend class TKsDataSet;

  void SetActive(bool active);
  void SetEditing(bool editing);
  void UpdateRange();

  TKsDataSource* dataSource_ = nullptr;
  std::int32_t firstRecord_ = 0;
  bool readOnly_ = false;
  bool active_ = false;
  bool updating_ = false;
  bool editing_ = false;
  std::int32_t bufferCount_ = 1;
  TKsField* field_ = nullptr;
};

}  // namespace payquill
