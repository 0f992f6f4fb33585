/*
 * Runs a table's operations on the engine, whose functions act on whichever work area is current.
 * Each operation therefore goes through SelectArea first, directly or by way of CheckField, and
 * then calls the engine function. OpenArea sets workArea_ and CloseArea resets it to 0, the mark
 * of a closed table. Operations that write or move records end by bringing the data set back in
 * step, and failures are left in the engine's error state.
 */
#include "table/vadevor.h"

#include <algorithm>

#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/pack.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "platform/process.h"
#include "table/ks_messages.h"
#include "table/string_table.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

constexpr std::size_t kFieldNameLength = 10;

// A name shorter than the limit passes whole; a longer one is looked up, and shown in messages, by
// its first 10 characters.
std::string_view CutName(std::string_view name) { return name.substr(0, kFieldNameLength); }

// How a field type is named in the type-mismatch message.
std::string ActualTypeName(char type, int width, int decimals) {
  switch (type) {
    case 'C':
      return "Character";
    case 'D':
      return "Date";
    case 'L':
      return "Logical";
    case 'M':
      return "Memo";
    case 'N':
    case 'F':
      return "Numeric, width: " + std::to_string(width) + " decimals: " + std::to_string(decimals);
    default:
      return std::string(1, type);
  }
}

// Covers the codes CheckField's callers pass in, where 'R' is not a stored type but stands for a
// numeric field with decimals.
std::string_view ExpectedTypeName(char expected) {
  switch (expected) {
    case 'C':
      return "character";
    case 'D':
      return "date";
    case 'L':
      return "logical";
    case 'M':
      return "memo";
    case 'N':
      return "numeric, without decimals";
    case 'R':
      return "numeric, with decimals";
    default:
      return "?";
  }
}

// Stored types N and F count alike, and the decimals decide: an N field of width 8 with 2 decimals
// is refused for 'N' and accepted for 'R'.
bool TypeAccepted(char expected, char actual, int decimals) {
  switch (expected) {
    case 'N':
      return (actual == 'N' || actual == 'F') && decimals == 0;
    case 'R':
      return (actual == 'N' || actual == 'F') && decimals != 0;
    default:
      return actual == expected;
  }
}

}  // namespace

VAdEVor::~VAdEVor() { CloseArea(); }

void VAdEVor::SelectArea(std::string_view tag) {
  if (workArea_ == 0) {
    const std::uint16_t code = 1103;
    SetError(code, LoadKsText(57364) + " [" + std::string(tag) + "]");
    // The table is gone from under the program; nothing sensible can follow.
    platform::ExitProcess(code);
  }
  // Another component may have made its own area current since the last call. The HideDeleted
  // switch is set each time for the same reason, even when the area is already the right one.
  if (CurrentWorkArea() != workArea_) Select(workArea_);
  SetHideDeleted(HideDeletedRecs);
}

int VAdEVor::CheckField(std::string_view tag, std::string_view name, char expected) {
  SelectArea(tag);
  const std::string_view cut = CutName(name);
  const int n = payquill::FieldNo(cut);
  if (n == 0) {
    // The 0 returned after an error is what callers test before they touch the field buffer.
    SetError(220, FormatKsText(LoadKsText(57365), {cut, CurrentDbfFileName()}) + " [" +
                      std::string(tag) + "]");
    return 0;
  }
  const char actual = payquill::FieldType(n);
  const int decimals = payquill::FieldDec(n);
  if (!TypeAccepted(expected, actual, decimals)) {
    const std::string actualName = ActualTypeName(actual, payquill::FieldLen(n), decimals);
    // GetCField on a numeric field "amount" fills the text as: 'GetCField()' expects field
    // 'amount' to be of type 'character', 'amount' actually is 'Numeric, width: 8 decimals: 2'.
    SetError(220, FormatKsText(LoadKsText(57366),
                               {tag, cut, ExpectedTypeName(expected), cut, actualName}));
    return 0;
  }
  return n;
}

bool VAdEVor::OpenArea(std::string_view fileName, const UseOptions& options) {
  const int previous = CurrentWorkArea();
  // Success is read from the error code below, so a code left by an earlier operation would look
  // like a failed open.
  SetErrorCode(0);
  Select(workArea_);
  if (ErrorCode() != 0) {
    Select(previous);
    return false;
  }
  // The engine's setting is shared, so the component's value is put in for this open and the
  // former one put back afterwards.
  const bool autoFix = payquill::AutoFixRecCount();
  SetAutoFixRecCount(AutoFixRecCount);
  UseFile(fileName, options);
  SetAutoFixRecCount(autoFix);
  if (ErrorCode() != 0) return false;
  // Reached only when the file opened; after a failure workArea_ keeps its value and a closed
  // table still counts as closed.
  workArea_ = CurrentWorkArea();
  return true;
}

void VAdEVor::CloseArea() {
  // SelectArea ends the program when the table is closed, so this test must come first. It also
  // lets the destructor run after an earlier close.
  if (workArea_ == 0) return;
  SelectArea("CloseThisArea");
  USE("");
  workArea_ = 0;
}

// --- Operations for the application ---

void VAdEVor::Append() {
  // Inside the class a plain Append() would name this method and recurse; the payquill:: prefix
  // picks the engine's function, here and in the methods below.
  SelectArea("Append");
  payquill::Append();
  SyncFromTable();
}

void VAdEVor::Replace() {
  SelectArea("Replace");
  payquill::Replace();
  // The conflicts are collected straight after the write but reported last, so a handler finds the
  // data set already showing the written record.
  const bool conflicts = TakeWriteConflicts();
  SyncFromTable();
  if (conflicts) ReportWriteConflicts("Replace");
}

bool VAdEVor::TakeWriteConflicts() {
  // Clearing first keeps names from an earlier write out of the list. Unit 0 becomes "*", and a
  // field number becomes its name, so PAYEE is listed as "payee".
  lastWriteConflicts_.clear();
  for (const int unit : ReplaceConflicts()) {
    lastWriteConflicts_.push_back(unit == 0 ? std::string("*") : AsciiLower(payquill::Field(unit)));
  }
  return !lastWriteConflicts_.empty();
}

void VAdEVor::ReportWriteConflicts(std::string_view tag) {
  // A handler replaces the warning entirely. Without one, "payee" and "amount" are joined into
  // "payee, amount" for the message.
  if (OnWriteConflict) {
    OnWriteConflict(*this, lastWriteConflicts_);
    return;
  }
  std::string names;
  for (const std::string& name : lastWriteConflicts_) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  ShowKsWarning(57622, {names, tag});
}

bool VAdEVor::Deleted() {
  SelectArea("Deleted");
  return payquill::Deleted();
}

std::string VAdEVor::Field(int n) {
  SelectArea("Field");
  return payquill::Field(n);
}

std::span<std::uint8_t> VAdEVor::FieldAddress(int n) {
  SelectArea("FieldAddress");
  return payquill::FieldAddress(n);
}

int VAdEVor::FieldCount() {
  SelectArea("FieldCount");
  return payquill::FieldCount();
}

int VAdEVor::FieldDec(int n) {
  SelectArea("FieldDec");
  return payquill::FieldDec(n);
}

int VAdEVor::FieldLen(int n) {
  SelectArea("FieldLen");
  return payquill::FieldLen(n);
}

char VAdEVor::FieldType(int n) {
  SelectArea("FieldType");
  return payquill::FieldType(n);
}

bool VAdEVor::Pack() {
  SelectArea("Pack");
  const bool packed = payquill::Pack();
  // The data set is synchronized whether or not the pack succeeded.
  SyncFromTable();
  return packed;
}

std::int64_t VAdEVor::RecCount() {
  SelectArea("RecCount");
  return payquill::RecCount();
}

bool VAdEVor::ALock() {
  // A lock taken here does not outlast the next successful data set write, which ends by unlocking
  // the work area.
  SelectArea("ALock");
  return payquill::ALock();
}

bool VAdEVor::RLock() {
  SelectArea("RLock");
  return payquill::RLock();
}

void VAdEVor::UnLock() {
  SelectArea("UnLock");
  payquill::Unlock();
}

std::string VAdEVor::GetCField(std::string_view name) {
  const int n = CheckField("GetCField", name, 'C');
  if (n == 0) return {};
  return GetTextSlot(payquill::FieldAddress(n));
}

std::string VAdEVor::GetDField(std::string_view name) {
  const int n = CheckField("GetDField", name, 'D');
  if (n == 0) return {};
  return GetTextSlot(payquill::FieldAddress(n));
}

double VAdEVor::GetRealField(std::string_view name) {
  const int n = CheckField("GetRealField", name, 'R');
  // 0 is also a valid field value, so only the recorded error code 220 tells a failed lookup
  // apart.
  if (n == 0) return 0;
  return GetRealSlot(payquill::FieldAddress(n));
}

void VAdEVor::SetCField(std::string_view name, std::string_view text) {
  const int n = CheckField("SetCField", name, 'C');
  if (n == 0) return;
  const std::size_t width = static_cast<std::size_t>(payquill::FieldLen(n));
  // With a field width of 40, a text of 45 characters loses its last 5.
  PutTextSlot(payquill::FieldAddress(n), text.substr(0, width));
  RefreshActiveRecord();
}

void VAdEVor::SetDField(std::string_view name, std::string_view text) {
  const int n = CheckField("SetDField", name, 'D');
  if (n == 0) return;
  PutTextSlot(payquill::FieldAddress(n), text.substr(0, 10));
  RefreshActiveRecord();
}

void VAdEVor::SetRealField(std::string_view name, double value) {
  const int n = CheckField("SetRealField", name, 'R');
  if (n == 0) return;
  PutRealSlot(payquill::FieldAddress(n), value);
  RefreshActiveRecord();
}

// --- Lock-failed rule ---

bool VAdEVor::LockFailed(const TKsLockFailedEvent& event, std::string_view tag) {
  if (event) {
    // The event's answer is returned as the write's result, so a handler has to set `resolved` to
    // false for the write to report failure.
    bool resolved = true;
    event(*this, resolved);
    return resolved;
  }
  ShowKsWarning(57620, {tag});
  return false;
}

}  // namespace payquill
