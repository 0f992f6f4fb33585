// TKsDataSource: owner of one data set, hub of the notifications to data links, and the
// eighteen table operations through which the data set moves and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/data_event.h"

namespace payquill {

class TKsDataLink;

// The base data source gives every table operation a harmless default, so a data set can be
// opened on it (it then holds no record). The table component overrides all eighteen on the
// engine's work area; tests override them over an in-memory table.
//
// Contract for implementers of the table operations. The data set keeps a window of record
// buffers around a "table cursor" that only these operations move. After any operation that
// reads a record, the work area's field buffer (the slots the fields' Variable() point at)
// must hold that record's values; IsRecordDeleted() and GetBookmark() describe the record
// the cursor is on.
//   GetBookmark(out) -> position flag: 0 on a record, 1 before the first, 2 after the last;
//                       `out` := the record number.
//   SetToBookmark(in)  -> 0 when the record was reached, else an error code (never reports).
//   TableFirst/TableLast -> move to the first/last visible record.
//   TableNext/TablePrior -> step; false when the step ran off the end (or was already there).
//   TableRefresh       -> re-read the current record; false for an empty table or at the end.
//   TableMoveBy(n)     -> skip n records.
//   TablePost          -> write the field buffer over the current record.
//   TableInsert        -> append the field buffer as a new record, which becomes current.
//   TableDelete/TableRestore -> mark/unmark the current record.
//   A write that could not be done (a lock failure) returns false.
// (The dBASE heritage spells the cursor operations _First, _Next, ...; identifiers starting
// with an underscore and a capital are reserved in C++, hence the Table prefix.)
class TKsDataSource {
 public:
  TKsDataSource();
  virtual ~TKsDataSource();
  TKsDataSource(const TKsDataSource&) = delete;
  TKsDataSource& operator=(const TKsDataSource&) = delete;

  // Component name; the table component overrides SetName to keep aliases unique.
  const std::string& Name() const { return name_; }
  virtual void SetName(std::string_view name);

  TKsDataSet* DataSet() const { return dataSet_.get(); }

  // tsInactive when there is no data set or it has no fields, else the data set's state.
  TKsDataSetState State() const;

  // Attaches `link` (appended; attach order is notification order). The link's data source
  // becomes this one, the window is fitted to the links, the first link synchronises the
  // data set with the table, and the link updates its state.
  void AddDataLink(TKsDataLink* link);
  // Detaches `link`; the window keeps its size.
  void RemoveDataLink(TKsDataLink* link);
  const std::vector<TKsDataLink*>& DataLinks() const { return links_; }

  // Sends a notification to every attached link, in attach order.
  void NotifyDataLinks(TKsDataEvent event, TKsEventInfo info);

  // teUpdateState always reaches the links; every other notification only while State()
  // is not tsInactive: first the links, then OnDataChange (field or nil) / OnUpdateData.
  void DataEvent(TKsDataEvent event, TKsEventInfo info);

  // Lets the data set catch up after the table cursor moved or the file changed behind its
  // back. Does nothing while running, while the engine reports an error, or without a data
  // set, links, or an open data set.
  void SyncFromTable();

  // After a field was written by name: reloads the active buffer from the field buffer, puts
  // the data set in edit mode quietly, marks it modified and sends teLayoutChange to the
  // links only.
  void RefreshActiveRecord();

  // Record number saved when an insert or append begins.
  std::int32_t InsertOrigin() const { return insertOrigin_; }
  std::int32_t& InsertOriginRef() { return insertOrigin_; }

  // Published events of the data source.
  TKsDataChangeEvent OnDataChange;
  TKsNotifyEvent OnUpdateData;

  // The twelve DS* properties read and write the owned data set's same-named events; without
  // a data set a read gives no handler and a write is ignored.
  TKsDataSetNotifyEvent DSAfterCancel() const;
  TKsDataSetNotifyEvent DSAfterDelete() const;
  TKsDataSetNotifyEvent DSAfterRestore() const;
  TKsDataSetNotifyEvent DSAfterEdit() const;
  TKsDataSetNotifyEvent DSAfterInsert() const;
  TKsDataSetNotifyEvent DSAfterPost() const;
  TKsDataSetNotifyConfirmEvent DSBeforeCancel() const;
  TKsDataSetNotifyConfirmEvent DSBeforeDelete() const;
  TKsDataSetNotifyConfirmEvent DSBeforeRestore() const;
  TKsDataSetNotifyConfirmEvent DSBeforeEdit() const;
  TKsDataSetNotifyConfirmEvent DSBeforeInsert() const;
  TKsDataSetNotifyConfirmEvent DSBeforePost() const;
  void SetDSAfterCancel(TKsDataSetNotifyEvent handler);
  void SetDSAfterDelete(TKsDataSetNotifyEvent handler);
  void SetDSAfterRestore(TKsDataSetNotifyEvent handler);
  void SetDSAfterEdit(TKsDataSetNotifyEvent handler);
  void SetDSAfterInsert(TKsDataSetNotifyEvent handler);
  void SetDSAfterPost(TKsDataSetNotifyEvent handler);
  void SetDSBeforeCancel(TKsDataSetNotifyConfirmEvent handler);
  void SetDSBeforeDelete(TKsDataSetNotifyConfirmEvent handler);
  void SetDSBeforeRestore(TKsDataSetNotifyConfirmEvent handler);
  void SetDSBeforeEdit(TKsDataSetNotifyConfirmEvent handler);
  void SetDSBeforeInsert(TKsDataSetNotifyConfirmEvent handler);
  void SetDSBeforePost(TKsDataSetNotifyConfirmEvent handler);

  // --- The eighteen table operations (defaults of the base data source in brackets). ---
  virtual std::uint16_t GetBookmarkSize();  // [4]
  // Stores `lines` as the memo of the current record and puts the new block number into the
  // memo field's slot of the field buffer. `fieldName` has at most 10 characters. [nothing]
  virtual void GetMField(std::string_view fieldName, const std::vector<std::string>& lines);
  virtual std::uint16_t SetToBookmark(std::int32_t& bookmark);  // [0]
  virtual void ClearFields();                                   // blanks the field buffer [nothing]
  virtual std::uint8_t GetBookmark(std::int32_t& bookmark);     // [1, bookmark untouched]
  // Replaces `lines` by the memo text of `block` (no lines for block 0). ["Not linked"]
  virtual void GetMemo(std::int32_t block, std::vector<std::string>& lines);
  virtual std::int32_t GetRecordCount();            // [0]
  virtual bool IsRecordDeleted();                   // [false]
  virtual bool TableDelete();                       // _Delete [true]
  virtual bool TableFirst();                        // _First [true]
  virtual bool TableInsert();                       // _Insert [true]
  virtual bool TableLast();                         // _Last [true]
  virtual bool TableMoveBy(std::int32_t distance);  // _MoveBy [true]
  virtual bool TableNext();                         // _Next [false]
  virtual bool TablePost();                         // _Post [true]
  virtual bool TablePrior();                        // _Prior [false]
  virtual bool TableRefresh();                      // _Refresh [true]
  virtual bool TableRestore();                      // _Restore [true]

 private:
  std::unique_ptr<TKsDataSet> dataSet_;
  std::vector<TKsDataLink*> links_;  // not owned; attach order
  bool syncing_ = false;             // guard of SyncFromTable
  std::int32_t insertOrigin_ = 0;
  std::string name_;
};

}  // namespace payquill
