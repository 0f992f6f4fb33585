// VAdEVor: a table open in one of the engine's work areas, offered to the application as
// named operations (fields by name, append, replace, locks, pack) and to the data-aware
// layer as the data source's eighteen table operations.
//
// Every operation first selects the component's own work area (SelectArea) and hands its
// name to the engine as the tag of any error it records, so a failure says which operation
// met it. Operations on a table that is not open stop the program (code 1103).
//
// The by-name getters and setters work on the work area's field buffer, not on the file:
// a setter changes the buffer only, and the record changes when Append or Replace writes
// it. Texts pass unchanged in the table's character set.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/work_area.h"
#include "table/data_source.h"
#include "table/index_routines.h"

namespace payquill {

class VAdEVor;

// An input/output error of a memo text stream while memo text is read or written; `Code()`
// is the stream's code (101 a failed store, 103 to 105 a stream in the wrong mode, or the
// code of a failed read).
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code)
      : std::runtime_error("I/O error " + std::to_string(code)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// Called when a write of the data set could not get its lock. `resolved` starts true and
// becomes the write's result; nothing is written or retried by the component.
using TKsLockFailedEvent = std::function<void(VAdEVor& sender, bool& resolved)>;

// Called after a rewrite that kept another program's values: `fields` names the fields
// (lower case; "*" for the deleted mark) that this copy and another program both changed
// since this copy read the record. The record was written with the other program's values
// for those fields and this copy's values for every other field it changed.
using TKsWriteConflictEvent =
    std::function<void(VAdEVor& sender, const std::vector<std::string>& fields)>;

class VAdEVor : public TKsDataSource {
 public:
  VAdEVor() = default;
  ~VAdEVor() override;

  // The engine work area the table is open in; 0 while it is closed.
  int WorkArea() const { return workArea_; }

  // Passed to the engine's setting of the same name for the open.
  bool AutoFixRecCount = false;
  // Copied into the engine's HideDeleted switch by every operation.
  bool HideDeletedRecs = false;

  TKsLockFailedEvent OnALockFailedOnInsert;
  TKsLockFailedEvent OnRLockFailedOnDelete;
  TKsLockFailedEvent OnRLockFailedOnPost;
  TKsLockFailedEvent OnRLockFailedOnRestore;
  // Fired by Replace and by the data set's post after a write that kept stored values
  // (Replace: after the data set shows the record as written). Without a handler the
  // warning "Changed by another program, its values kept: <fields> [<tag>]" is shown.
  TKsWriteConflictEvent OnWriteConflict;

  // The fields whose stored values the last Replace or post kept over this copy's (see
  // TKsWriteConflictEvent); empty when it wrote every change.
  const std::vector<std::string>& LastWriteConflicts() const { return lastWriteConflicts_; }

  // --- Operations for the application ---
  void Append();
  void Replace();
  bool Deleted();
  std::string Field(int n);
  std::span<std::uint8_t> FieldAddress(int n);
  int FieldCount();
  int FieldDec(int n);
  int FieldLen(int n);
  char FieldType(int n);
  // True when the records marked deleted were removed; false when the file could not be had
  // exclusively or has no records.
  bool Pack();
  std::int64_t RecCount();
  bool ALock();
  bool RLock();
  void UnLock();

  // Field names are cut to 10 characters; the lookup ignores letter case and trailing
  // blanks. A missing field or one of another type records code 220; the getter then
  // returns its empty value and the setter changes nothing.
  std::string GetCField(std::string_view name);  // full width, trailing blanks kept
  std::string GetDField(std::string_view name);  // date text in the engine's date format
  double GetRealField(std::string_view name);    // N or F with decimals
  void SetCField(std::string_view name, std::string_view text);  // cut to the field width
  void SetDField(std::string_view name, std::string_view text);  // at most 10 characters
  void SetRealField(std::string_view name, double value);

  // --- The data source's table operations on the engine ---
  std::uint16_t GetBookmarkSize() override;
  void GetMField(std::string_view fieldName, const std::vector<std::string>& lines) override;
  std::uint16_t SetToBookmark(std::int32_t& bookmark) override;
  void ClearFields() override;
  std::uint8_t GetBookmark(std::int32_t& bookmark) override;
  void GetMemo(std::int32_t block, std::vector<std::string>& lines) override;
  std::int32_t GetRecordCount() override;
  bool IsRecordDeleted() override;
  bool TableDelete() override;
  bool TableFirst() override;
  bool TableInsert() override;
  bool TableLast() override;
  bool TableMoveBy(std::int32_t distance) override;
  bool TableNext() override;
  bool TablePost() override;
  bool TablePrior() override;
  bool TableRefresh() override;
  bool TableRestore() override;

  // --- Index files while the table is open (each ends with SyncFromTable) ---
  // Closes every index, then opens the blank-separated names into slots 1, 2, ...
  virtual void SetIndexTo(std::string_view names);
  // Opens an index built with a key-maker function into `slot`.
  virtual void SetIndexToCB(const TKeyMaker& keyMaker, std::string_view name, int slot);
  // Opens one index file into `slot`.
  virtual void SetIndexToLFN(std::string_view name, int slot);
  // Builds an index file for a key expression (or a key-maker function) and opens it.
  virtual void IndexOn(std::string_view keyExpression, std::string_view name);
  virtual void IndexOnCB(const TKeyMaker& keyMaker, std::string_view name);

  // --- Internal operations (public for the table component and its tests) ---
  // Makes the component's work area current and sets the engine's HideDeleted switch.
  // With the table closed: records code 1103 "Database is not open [<tag>]" and ends the
  // program with that code, also when the error report returns.
  void SelectArea(std::string_view tag);
  // The number of field `name` when it exists and has the expected type (C, D, L, M; N for
  // N/F without decimals; R for N/F with decimals); otherwise 0 after recording code 220.
  int CheckField(std::string_view tag, std::string_view name, char expected);

 protected:
  // Opens the table file `fileName` (a path as the user gave it: no word in it is read as
  // an option) with `options` in a free work area; true when it opened (its work area then
  // stays current).
  bool OpenArea(std::string_view fileName, const UseOptions& options);
  // Closes the table's work area when it is open.
  void CloseArea();

 private:
  // The lock-failed rule: the event decides, or the warning "Lock failed [<tag>]" and false.
  bool LockFailed(const TKsLockFailedEvent& event, std::string_view tag);
  // Takes the engine's conflicts of the Replace just made into lastWriteConflicts_; true
  // when there are any.
  bool TakeWriteConflicts();
  // OnWriteConflict with lastWriteConflicts_, or the warning with `tag`.
  void ReportWriteConflicts(std::string_view tag);

  int workArea_ = 0;
  std::vector<std::string> lastWriteConflicts_;
};

}  // namespace payquill
