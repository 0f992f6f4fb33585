// TKsDataSet: the cursor model of the data-aware layer. It holds the fields of the open
// table, a window of record buffers around the table cursor, a state and the before/after
// events of every state change. It reaches the table only through its data source's table
// operations and reports every change through DataEvent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/data_event.h"

namespace payquill {

class TKsDataLink;

// Record buffer, RecordSize() bytes:
//   OFFSET  SIZE                 DESCRIPTION
//   0       1                    deleted mark: '*' marked deleted, ' ' not
//   1       RecordDataSize()     field values, each at its field's Offset() (see field.h)
//   P       1                    position flag: 0 a table record, 1 before the first record,
//                                2 after the last record (P = 1 + RecordDataSize())
//   P+1     BookmarkSize (4)     bookmark: the table's record number, little-endian
//
// The window. Buffers(0 .. WindowCount-1) hold consecutive records in table order;
// Buffers(WindowSize) is the scratch buffer into which records are fetched. Buffers change
// places by pointer (MoveBuffer), record contents are never copied between buffers.
// Invariants while open: 0 <= WindowCount <= WindowSize; 0 <= ActiveRecord < max(1,
// WindowCount); CurrentRecord is -1 (unknown) or the index of the buffer whose record the
// table cursor is on.
//
// States (transition: function):
//   tsInactive -> tsBrowse: Open          tsBrowse -> tsInactive etc.: Close
//   tsBrowse -> tsEdit: Edit, EnterEditQuietly
//   tsBrowse -> tsInsert: Insert, Append, Edit/EnterEditQuietly on a table without records
//   tsEdit/tsInsert -> tsBrowse: Post, Cancel, Delete, Restore, any navigation (through
//   CheckBrowseMode, which posts)
class TKsDataSet {
 public:
  explicit TKsDataSet(TKsDataSource* dataSource);
  virtual ~TKsDataSet();
  TKsDataSet(const TKsDataSet&) = delete;
  TKsDataSet& operator=(const TKsDataSet&) = delete;

  TKsDataSource* DataSource() const { return dataSource_; }

  // --- Opening and closing ---
  void Open();
  void Close();
  bool Active() const { return state_ != TKsDataSetState::tsInactive; }

  // --- Navigation ---
  bool First();
  bool Last();
  bool MoveBy(std::int32_t distance);
  bool Next();
  bool Prior();
  void Refresh();

  // --- Editing ---
  void Insert();
  void Append();
  void Edit();
  bool Post();
  void Cancel();
  bool Delete();
  bool Restore();
  // Enters tsEdit without events or a re-read (after the application wrote a field by name).
  void EnterEditQuietly();
  // Cancel without BeforeCancel/AfterCancel (used by Post, Delete, Restore, SyncFromTable).
  void CancelQuietly();

  // The window's invariants (above) and the open state's, in words; empty when all hold.
  // Also: closed, the data set holds no buffers; open, it holds WindowSize + 1 of them; an
  // edit or insert has a row; every row's position flag is 0, 1 or 2. Builds without NDEBUG
  // run it before every notification the data set sends its links.
  std::vector<std::string> CheckInvariants() const;

  bool CheckBrowseMode();
  void CheckCanModify() const;
  void UpdateRecord();
  void DisableControls();
  void EnableControls();
  std::int32_t DisableCount() const { return disableCount_; }

  std::int32_t GetRecordCount();
  bool IsDeleted() const;
  bool IsDeletedAt(std::int32_t index) const;
  void SetDeletedAt(std::int32_t index, bool deleted);

  // --- Field list ---
  // Checks and normalises a definition, then creates and appends the field. `variable` is
  // the field's slot in the work area's field buffer (nullptr: no slot); it must stay valid
  // while the table is open.
  TKsField* AddField(std::string_view name, char type, std::uint8_t* variable,
                     std::uint8_t decimals, std::uint8_t width);
  void DestroyFields();
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(fields_.size()); }
  TKsField* Fields(std::int32_t index) const;
  TKsField* FindField(std::string_view name) const;
  TKsField* FieldByName(std::string_view name) const;
  void AssignOffsets();
  std::uint16_t RecordDataSize() const;
  // Copy every field's value between its variable and `buffer` (nothing for nullptr).
  void LoadBuffer(std::uint8_t* buffer);
  void StoreBuffer(const std::uint8_t* buffer);

  // --- State and window, read access ---
  TKsDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool CursorOpen() const { return cursorOpen_; }
  std::int32_t WindowSize() const { return windowSize_; }
  std::int32_t WindowCount() const { return windowCount_; }
  std::int32_t ActiveRecord() const { return activeRecord_; }
  void SetActiveRecord(std::int32_t index) { activeRecord_ = index; }
  std::int32_t CurrentRecord() const { return currentRecord_; }
  std::int32_t AllocatedBufferCount() const { return static_cast<std::int32_t>(buffers_.size()); }
  std::uint8_t* Buffers(std::int32_t index) const;
  std::uint8_t* ActiveBuffer() const;
  std::uint16_t RecordSize() const { return recordSize_; }
  std::uint16_t BookmarkSize() const { return bookmarkSize_; }
  std::uint16_t PositionFlagOffset() const { return positionFlagOffset_; }
  // Position flag and bookmark of a record buffer (see the layout above).
  std::uint8_t PositionFlagOf(const std::uint8_t* buffer) const;
  std::int32_t BookmarkOf(const std::uint8_t* buffer) const;

  // --- Used by the data source and the links ---
  virtual void DataEvent(TKsDataEvent event, TKsEventInfo info);
  void Resync(bool exact);
  void SyncCursor();
  void FitWindowToLinks();

  // --- Window mechanics (public so that tests and the table component can drive them) ---
  enum class FetchMode { kCurrent, kNext, kPrior };
  void SetWindowSize(std::int32_t size);
  void AllocateBuffers(std::int32_t count);
  void MoveBuffer(std::int32_t from, std::int32_t to);
  bool FetchRecord(std::int32_t index, FetchMode mode);
  void PositionCursor(std::int32_t index);
  bool FetchNext();
  bool FetchPrior();
  bool FetchCurrentAsPrior();
  std::int32_t FillNext();
  std::int32_t FillPrior();
  void ClearWindow();
  void StartWindow();

  // --- Published properties and events ---
  bool AutoCalcFields = true;  // kept for compatibility; there are no calculated fields
  TKsDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TKsDataSetNotifyEvent AfterInsert, AfterEdit, AfterPost, AfterCancel, AfterDelete, AfterRestore;
  TKsDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TKsDataSetNotifyConfirmEvent BeforeInsert, BeforeEdit, BeforePost, BeforeCancel, BeforeDelete,
      BeforeRestore;

 protected:
  virtual void DoCalcFields();
  virtual void DoNewRecord();

 private:
  friend class TKsDataSource;
  friend class TKsField;

  void MoveField(std::int32_t from, std::int32_t to);
  // A field whose value lies inside the laid-out record buffer (fields added after the
  // buffers were laid out have no place in them yet).
  bool HasPlace(const TKsField& field) const;
  void SetState(TKsDataSetState state);
  void OpenCursor();
  void CloseCursor();
  void CloseQuietly();
  void InitRecord(std::uint8_t* buffer);
  bool BeginInsert();
  void EndInsert();
  void InsertRow(bool initRecord);
  void CancelWith(bool withEvents);
  bool DeleteOrRestore(bool restore);
  void SetBookmarkOf(std::uint8_t* buffer, std::int32_t bookmark) const;
  // Called when a link leaves its data source.
  void UnchainLink(const TKsDataLink* link);

  TKsDataSource* dataSource_;
  std::vector<std::unique_ptr<TKsField>> fields_;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers_;  // WindowSize + 1 while open
  std::int32_t activeRecord_ = 0;
  std::int32_t currentRecord_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  TKsDataSetState state_ = TKsDataSetState::tsInactive;
  bool cursorOpen_ = false;
  bool modified_ = false;
  std::int32_t windowSize_ = 0;
  std::vector<TKsDataLink*> chain_;  // links in attach order, rebuilt by FitWindowToLinks
  std::int32_t windowCount_ = 0;
  std::int32_t disableCount_ = 0;
  TKsDataEvent heldBack_ = TKsDataEvent::teDataSetChange;
  TKsDataSetState disabledState_ = TKsDataSetState::tsInactive;
  std::uint16_t recordSize_ = 0;
  std::uint16_t bookmarkSize_ = 0;
  std::uint16_t positionFlagOffset_ = 0;
};

}  // namespace payquill
