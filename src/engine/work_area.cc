/*
 * Keeps the engine's table of open database files: it opens a table into the current slot, closes
 * slots, looks them up by number or alias, and answers questions about the current table's fields,
 * position and field buffer. USE and UseFile both clear the error code, close the current slot and
 * separate the file name from the options before one shared routine does the opening. The slots,
 * the current slot number and the locking switch live in the engine's work-area state, so a call
 * such as GoTop or Unlock acts on whichever slot is current. Failures are recorded as an error
 * code, and the caller gets a neutral return value.
 */
#include "engine/work_area.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_buffer.h"
#include "engine/file_name.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/work_area_check.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

WorkAreaState& State() { return TheEngine().workAreas; }

bool IsNameChar(char c) { return IsAsciiAlnum(c) || c == '_' || c == '\\'; }

// Removes every " EXCLUSIVE" not followed by a letter, digit, underscore or backslash, from
// the upper-case command and at the same positions from the original text.
bool TakeExclusive(std::string& command, std::string& original) {
  // The leading blank is part of the word, so a command that begins with EXCLUSIVE keeps it as a
  // file name.
  static constexpr std::string_view kWord = " EXCLUSIVE";
  bool found = false;
  std::size_t at = 0;
  while ((at = command.find(kWord, at)) != std::string::npos) {
    const std::size_t end = at + kWord.size();
    if (end < command.size() && IsNameChar(command[end])) {
      at = end;
      continue;
    }
    // Both strings lose the same positions and so stay aligned. The search resumes at the same
    // index because the following text has moved up: "T EXCLUSIVE EXCLUSIVE " loses both words.
    command.erase(at, kWord.size());
    original.erase(at, kWord.size());
    found = true;
  }
  return found;
}

// The platform open mode for a table.
platform::OpenOptions OpenModeFor(bool exclusive) {
  platform::OpenOptions mode;
  mode.access =
      TheEngine().files.readOnlyOpens ? platform::Access::kReadOnly : platform::Access::kReadWrite;
  mode.disposition = platform::Disposition::kOpenExisting;
  // With network locking off the share mode is kCompat whatever `exclusive` says.
  if (!State().networkLocking) {
    mode.share = platform::Share::kCompat;
  } else {
    mode.share = exclusive ? platform::Share::kDenyAll : platform::Share::kDenyNone;
  }
  return mode;
}

// Another open work area of 1..33 (not `self`) whose data file is `file`.
bool FileInUse(const std::string& file, int self) {
  // Names are compared exactly, so `file` must already be the expanded path with its extension,
  // the form in which OpenInCurrentSlot stores it.
  for (int n = 1; n <= kUserWorkAreas; ++n) {
    const TWorkArea* a = State().areas[static_cast<std::size_t>(n)].get();
    if (n != self && a != nullptr && a->dbf.fileName == file) return true;
  }
  return false;
}

// Joins the in-use check and the range check for the field queries. On nullptr the error is
// already recorded, and the caller only has to return its neutral value.
TWorkArea* ValidField(std::string_view operation, int n) {
  TWorkArea* area = InUse(operation);
  if (area == nullptr) return nullptr;
  if (n < 1 || n > area->dbf.fieldCount) {
    // The operation is cut at its parenthesis so that the number can go inside: "FieldLen()" with
    // n = 7 gives "[FieldLen(7)]".
    SetError(220, "Invalid field number. [" +
                      std::string(operation.substr(0, operation.find('('))) + "(" +
                      std::to_string(n) + ")]");
    return nullptr;
  }
  return area;
}

// Makes slot n current while it works, because Unlock takes no area, and then puts the caller's
// selection back. An empty slot is left alone, so closing twice does no harm.
void CloseSlot(int n) {
  auto& slot = State().areas[static_cast<std::size_t>(n)];
  if (!slot) return;
  const int saved = State().current;
  State().current = n;
  TWorkArea& area = *slot;
  Hooks& hooks = TheEngine().hooks;
  if (hooks.index.closeAll && area.index) hooks.index.closeAll(area);
  // The count comes from the size of the open file, so this has to run before CloseDbf.
  RefreshRecordCount(area);
  Unlock();
  FinishSharedHeader(area);
  area.swapBuffer.clear();
  if (area.dbf.hasMemo && hooks.memo.close && area.memo) hooks.memo.close(area);
  area.whileCondition.reset();
  area.filterCondition.reset();
  CloseDbf(area.dbf);
  // Destroys the area and with it the engine's own field buffer; `area` and pointers handed out by
  // WorkAreaAt dangle from here on.
  slot.reset();
  State().current = saved;
}

}  // namespace

bool Select(int n) {
  if (n >= 1 && n <= kUserWorkAreas) {
    State().current = n;
    return true;
  }
  if (n == 0) {
    // The lowest empty slot wins: with 1 and 3 open, Select(0) picks 2. When none is empty the
    // selection stays as it was.
    for (int i = 1; i <= kUserWorkAreas; ++i) {
      if (!State().areas[static_cast<std::size_t>(i)]) {
        State().current = i;
        return true;
      }
    }
    SetError(220, "No free workarea available [Select(0)]");
    return false;
  }
  SetError(220, "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
  return false;
}

int CurrentWorkArea() { return State().current; }

TWorkArea* WorkAreaAt(int n) {
  if (n < 1 || n > kWorkAreaSlots) return nullptr;
  // The array is indexed by the slot number itself, with no shift by one; number 0 has already
  // been turned away above.
  return State().areas[static_cast<std::size_t>(n)].get();
}

TWorkArea* CurrentArea() { return WorkAreaAt(State().current); }

int FindAlias(std::string_view alias) {
  // Aliases are stored in upper case when a table opens, so only the wanted name needs converting.
  const std::string wanted = AsciiUpper(TrimBlanks(alias));
  for (int n = 1; n <= kUserWorkAreas; ++n) {
    const TWorkArea* a = WorkAreaAt(n);
    if (a != nullptr && a->alias == wanted) return n;
  }
  return 0;
}

TWorkArea* InUse(std::string_view operation) {
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    SetError(215, "No database in use [" + std::string(operation) +
                      "]  WorkArea = " + std::to_string(State().current));
  }
  return area;
}

void RefreshRecordCount(TWorkArea& area) {
  // An exclusive table's count cannot be changed by other programs. The length test also guards
  // the division below.
  if (area.exclusive || !area.dbf.IsOpen() || area.dbf.recordLength == 0) return;
  // Appends held back by write-behind happen only under the append lock, and a count taken
  // under the append lock held since is still the count: no other program can have
  // appended (and the file size does not count held-back records yet).
  if (!area.dbf.pending.empty() || area.countHeldUnderAppendLock) return;
  std::uint64_t size = 0;
  if (area.dbf.file->Size(&size) != 0) return;
  // The division drops an incomplete tail: with a header of 97 bytes, records of 20 and a file of
  // 298, 201 / 20 gives 10 records and the odd byte is ignored.
  const std::uint64_t records =
      size > area.dbf.headerLength ? (size - area.dbf.headerLength) / area.dbf.recordLength : 0;
  // The cap keeps count + 1, the end-of-file position, within 32 bits.
  area.dbf.recordCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, 0x7FFFFFFF));
}

void DbfToBuffer(TWorkArea& area) {
  RecordToFieldBuffer(area.dbf.record, area.dbf.fields, area.slotOffsets, area.buffer,
                      CurrentDateFormat());
  // Replace merges against the image the buffer came from, so the image and its record number must
  // be saved together with each fill.
  area.bufferImage.assign(area.dbf.record.begin(), area.dbf.record.end());
  area.bufferImageRecord = area.dbf.currentRecord;
}

// Leaves bufferImage alone, so the origin of the buffer is still known after the conversion.
void BufferToDbf(TWorkArea& area) {
  FieldBufferToRecord(area.buffer, area.dbf.fields, area.slotOffsets, area.dbf.record,
                      CurrentDateFormat());
}

// Blanks only the field buffer; the record image and bufferImage keep their contents.
void ClearRecord(TWorkArea& area) {
  ClearFieldBuffer(area.dbf.fields, area.slotOffsets, area.buffer, CurrentDateFormat());
}

void ClearRecord() {
  if (TWorkArea* area = InUse("ClearRecord")) ClearRecord(*area);
}

namespace {

// The open shared by USE and UseFile, once the file name and the options are apart.
// `useText` is the command as USE would have been given it, for the messages.
bool OpenInCurrentSlot(const std::string& name, const UseOptions& options, std::string_view useText,
                       std::span<std::uint8_t> buffer) {
  Engine& engine = TheEngine();
  const int self = State().current;
  const std::string useTag =
      "[USE(" + std::string(useText) + ",<@Buffer>," + std::to_string(buffer.size()) + ")]";
  // Pointer and size must agree: both empty asks for an engine buffer, both set gives the
  // caller's, and a mixture is refused.
  if ((buffer.data() == nullptr) != buffer.empty()) {
    SetError(220, "Buffer is NIL or size is zero, attempting to open " + std::string(useText) +
                      " [USE]");
    return false;
  }
  const bool wantExclusive = options.exclusive;
  std::string alias = AsciiUpper(TrimBlanks(options.alias)).substr(0, 64);
  const std::string fileName = WithDefaultExtension(engine.env().FullPath(name), "DBF");
  if (alias.empty()) alias = AsciiUpper(BaseNamePart(fileName)).substr(0, 64);

  if (FileInUse(fileName, self)) {
    SetError(214, "File: " + fileName + " is already in use. [USE]");
    return false;
  }

  // The area is built outside the slot table, so a failure up to the move below leaves the slot
  // empty.
  auto area = std::make_unique<TWorkArea>();
  area->number = self;
  // With network locking off every table counts as exclusive, which also stops RefreshRecordCount
  // from reading the file size.
  area->exclusive = wantExclusive || !State().networkLocking;
  area->dbf.fileName = fileName;
  {
    // The open mode reaches OpenDBF through this shared setting, so it is put back straight after
    // the call for later opens.
    const platform::OpenOptions previous = engine.files.openMode;
    engine.files.openMode = OpenModeFor(area->exclusive);
    OpenDBF(area->dbf);
    engine.files.openMode = previous;
  }
  if (ErrorCode() != 0 || !area->dbf.IsOpen()) return false;

  area->slotOffsets = FieldSlotOffsets(area->dbf.fields);
  // The last offset is the end of the last slot and therefore the size of the whole buffer.
  const std::size_t size = area->slotOffsets.back();
  if (buffer.empty()) {
    area->ownBuffer.assign(size, 0);
    // `buffer` is only a view of ownBuffer; resizing ownBuffer later would leave the view
    // dangling.
    area->buffer = area->ownBuffer;
  } else if (buffer.size() != size) {
    CloseDbf(area->dbf);
    SetError(266, "Database record/buffer size mismatch: " + fileName + " [USE()]\n\rRecord Size=" +
                      std::to_string(size) + ", Buffer Size=" + std::to_string(buffer.size()));
    return false;
  } else {
    area->buffer = buffer;
  }
  area->alias = alias;
  // The file is already open at this point, so a duplicate alias has to close it before returning.
  if (const int other = FindAlias(alias); other != 0 && other != self) {
    CloseDbf(area->dbf);
    SetError(220, "Alias name \"" + alias + "\" already in use. [USE]");
    return false;
  }
  area->dbf.encode = State().recordEncoder;
  area->dbf.decode = State().recordDecoder;
  // GoTop and CloseCurrent work on the current slot, so the area must be in place before them.
  // `area` is empty after the move; use `opened`.
  State().areas[static_cast<std::size_t>(self)] = std::move(area);
  TWorkArea& opened = *State().areas[static_cast<std::size_t>(self)];
  if (opened.dbf.recordCount < 1) {
    ClearRecord(opened);
    // An empty table has no record to move to, and being at record 0 requires both flags.
    opened.dbf.eof = opened.dbf.bof = true;
  } else {
    GoTop();
    if (ErrorCode() != 0) {
      // Closing can overwrite the error code, so the failure is kept aside and recorded again
      // afterwards.
      const ErrorSnapshot failure = ErrorSnapshot::Take();
      CloseCurrent();
      failure.Record();
      return false;
    }
  }
  opened.swapBuffer.assign(size, 0);
  const MemoHooks& memo = engine.hooks.memo;
  if (opened.dbf.hasMemo && memo.open) {
    if (!memo.open(opened)) {
      // The hook's own code is read before closing; 1007 stands in when the hook left none.
      const std::uint16_t code = ErrorCode() != 0 ? ErrorCode() : 1007;
      {
        // Errors raised while closing are not reported at once. The guard ends with this block, so
        // the SetError below runs under the caller's reporting setting.
        ScopedReportImmediately quiet(false);
        CloseCurrent();
      }
      SetError(code, "Problem with memo " + useTag);
      return false;
    }
  }
  return true;
}

}  // namespace

bool USE(std::string_view commandText, std::span<std::uint8_t> buffer) {
  const WorkAreaDebugCheck check("USE");
  // OpenInCurrentSlot takes a nonzero code after OpenDBF as a failed open, so an old code must not
  // survive to that point.
  SetErrorCode(0);
  CloseCurrent();
  const std::string_view trimmed = TrimBlanks(commandText);
  if (trimmed.empty()) return true;
  // `command` is upper case for matching; `original` keeps the caller's letters at the same
  // positions, because file names are case-sensitive here.
  std::string command = AsciiUpper(trimmed) + " ";
  std::string original = std::string(trimmed) + " ";
  if (command.find("LINKED LIST") != std::string::npos ||
      command.find("VIRTUAL FILE") != std::string::npos) {
    SetError(1101,
             "[USE(" + std::string(trimmed) + ",<@Buffer>," + std::to_string(buffer.size()) + ")]");
    return false;
  }
  UseOptions options;
  // Taken out before the alias is read, so the option may stand on either side: "T ALIAS B
  // EXCLUSIVE" becomes "T ALIAS B " and the alias is B.
  options.exclusive = TakeExclusive(command, original);
  if (const auto at = command.find(" ALIAS "); at != std::string::npos) {
    const std::string rest = command.substr(at + 7);
    // Each std::min turns "not found" into the end of the text. "T ALIAS" yields an empty alias,
    // which later becomes the base name; in "T ALIAS B C" the C is dropped.
    const auto begin = std::min(rest.find_first_not_of(' '), rest.size());
    const auto end = std::min(rest.find(' ', begin), rest.size());
    options.alias = rest.substr(begin, std::min<std::size_t>(end - begin, 64));
    command.erase(at);
    original.erase(at);
  }
  return OpenInCurrentSlot(std::string(TrimBlanks(original)), options, trimmed, buffer);
}

bool UseFile(std::string_view fileName, const UseOptions& options, std::span<std::uint8_t> buffer) {
  const WorkAreaDebugCheck check("USE");
  SetErrorCode(0);
  CloseCurrent();
  if (fileName.empty()) return true;
  // This text serves only the messages; the name is passed on separately and never parsed.
  std::string useText(fileName);
  if (options.exclusive) useText += " EXCLUSIVE";
  if (!options.alias.empty()) useText += " ALIAS " + options.alias;
  return OpenInCurrentSlot(std::string(fileName), options, useText, buffer);
}

void CloseCurrent() { CloseSlot(State().current); }

void CloseDatabases() {
  for (int n = 1; n <= kUserWorkAreas; ++n) CloseSlot(n);
  State().current = 1;
}

void CloseAllWorkAreas() {
  // Select refuses 34 and 35, so they are closed by number here.
  CloseSlot(34);
  CloseSlot(35);
  CloseDatabases();
}

char FieldType(int n) {
  const TWorkArea* a = ValidField("FieldType()", n);
  return a != nullptr ? a->dbf.fields[static_cast<std::size_t>(n - 1)].type : ' ';
}

int FieldLen(int n) {
  const TWorkArea* a = ValidField("FieldLen()", n);
  if (a == nullptr) return 0;
  const TFieldDesc& f = a->dbf.fields[static_cast<std::size_t>(n - 1)];
  // Dates sit in the field buffer as text whose width follows the century setting, so the length
  // from the file is not used.
  if (f.type == 'D') return CenturyOn() ? 10 : 8;
  return f.length;
}

int FieldDec(int n) {
  const TWorkArea* a = ValidField("FieldDec()", n);
  return a != nullptr ? a->dbf.fields[static_cast<std::size_t>(n - 1)].decimals : 0;
}

std::string Field(int n) {
  const TWorkArea* a = ValidField("Field()", n);
  return a != nullptr ? a->dbf.fields[static_cast<std::size_t>(n - 1)].name : std::string();
}

std::span<std::uint8_t> FieldAddress(int n) {
  TWorkArea* a = InUse("FieldAddress()");
  if (a == nullptr) return {};
  if (n == 0) return a->buffer;
  if (n < 0 || n > a->dbf.fieldCount) {
    SetError(220, "Invalid field number. [FieldAddress(" + std::to_string(n) + ")]");
    return {};
  }
  const auto i = static_cast<std::size_t>(n);
  // Slot n runs from offset n to offset n + 1. The span is the live buffer: writing to it changes
  // no record until Append or Replace.
  return a->buffer.subspan(a->slotOffsets[i], a->slotOffsets[i + 1] - a->slotOffsets[i]);
}

int FieldNo(std::string_view name) {
  const TWorkArea* a = InUse("FieldNo()");
  if (a == nullptr) return 0;
  // Cutting comes before trimming, so "CUSTOMER_NAME" looks for "CUSTOMER_N".
  std::string_view cut = name.substr(0, 10);
  while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
  const std::string wanted = AsciiUpper(cut);
  for (std::size_t i = 0; i < a->dbf.fields.size(); ++i) {
    if (a->dbf.fields[i].name == wanted) return static_cast<int>(i + 1);
  }
  return 0;
}

int FieldCount() {
  const TWorkArea* a = InUse("FieldCount()");
  return a != nullptr ? a->dbf.fieldCount : 0;
}

int RecSize() {
  const TWorkArea* a = InUse("RecSize");
  return a != nullptr ? a->dbf.recordLength : 0;
}

std::int64_t RecNo() {
  const TWorkArea* a = InUse("RecNo");
  return a != nullptr ? a->dbf.currentRecord : 0;
}

std::int64_t RecCount() {
  TWorkArea* a = InUse("RecCount");
  if (a == nullptr) return 0;
  RefreshRecordCount(*a);
  return a->dbf.recordCount;
}

bool Deleted() {
  const TWorkArea* a = InUse("Deleted");
  // Reads the mark in the buffer, so a caller's change to byte 0 shows here before it is written.
  return a != nullptr && a->buffer[0] != 0;
}

// Uses CurrentArea instead of InUse, so asking with an empty slot records no error.
std::size_t FieldBufferSize() {
  const TWorkArea* a = CurrentArea();
  return a != nullptr ? a->buffer.size() : 0;
}

std::string CurrentDbfFileName() {
  const TWorkArea* a = CurrentArea();
  return a != nullptr ? a->dbf.fileName : std::string();
}

int ReopenCurrent(bool exclusive) {
  TWorkArea* a = CurrentArea();
  if (a == nullptr) return 6;
  EndAppendRun(a->dbf);
  a->dbf.imageRecord = 0;
  Unlock();
  SetErrorCode(0);
  // Other programs may write to the file between the close and the new open, so records read
  // earlier cannot be served afterwards.
  DropReadAhead(*a);
  if (a->dbf.file) a->dbf.file->Close();
  a->dbf.file.reset();
  const int code =
      TheEngine().env().OpenFile(a->dbf.fileName, OpenModeFor(exclusive), &a->dbf.file);
  // The flag changes only on success. After a failure the area stays in its slot with no open
  // file, and the caller has to deal with that.
  if (code == 0) a->exclusive = exclusive || !State().networkLocking;
  return code;
}

bool IsCurrentExclusive() {
  const TWorkArea* a = CurrentArea();
  return a != nullptr && a->exclusive;
}

bool HideDeleted() { return State().hideDeleted; }
void SetHideDeleted(bool on) { State().hideDeleted = on; }

}  // namespace payquill
