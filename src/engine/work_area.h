// Work areas: the engine's programming interface to tables, in the dBASE manner. A fixed
// table of 35 slots, one of them current; USE opens a table into the current slot and every
// record operation acts on the current slot (see work_area_state.h for positions and lock
// states, navigation.h for moves, record_write.h for writes, locks.h and pack.h).
//
// Operations that need an open table first run the in-use check: with the current slot
// empty they record code 215 "No database in use [<operation>]  WorkArea = <n>" and return
// their neutral value (0, false, empty); dEOF and dBOF return true.
//
// Field buffer: the typed copy of the current record (field_slot.h has the slot layout).
// Byte 0 is the deleted mark; FieldAddress(n) is field n's slot, FieldAddress(0) the whole
// buffer. It is in step with the record image after every successful move, append or
// replace.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/work_area_state.h"

namespace payquill {

// --- Work-area table ---------------------------------------------------------------------

// 1..33 makes n current; 0 the first empty slot of 1..33 (none: code 220 "No free workarea
// available [Select(0)]"); anything else: code 220 "Invalid workarea selected =
// [Select(<n>)]". Returns true when the selection changed as asked.
bool Select(int n);
// The current work-area number.
int CurrentWorkArea();
// The table open in slot n (1..35), or nullptr. Non-owning; valid until the slot closes.
TWorkArea* WorkAreaAt(int n);
// The current slot's table, or nullptr.
TWorkArea* CurrentArea();
// The slot (1..33) whose alias is `alias` (compared upper case), or 0.
int FindAlias(std::string_view alias);

// Closes the current slot, then opens the table the command names:
//   "<file> [EXCLUSIVE] [ALIAS <alias>]"; an empty command only closes.
// `buffer` is empty (the engine allocates the field buffer) or the caller's buffer of
// exactly FieldBufferSize bytes; it must outlive the open table. Returns true on success.
bool USE(std::string_view command, std::span<std::uint8_t> buffer = {});
// How UseFile opens a table: shared unless `exclusive`; the alias (cut to 64 characters,
// upper case) is the file's base name in upper case when empty.
struct UseOptions {
  bool exclusive = false;
  std::string alias;
};
// USE for a file name a user gave: `fileName` is the data file's path exactly as given (no
// option words are looked for in it and no blanks are removed, so "my exclusive data.dbf"
// is a file name and nothing else), expanded to a full path and given the default extension
// "DBF" when it has none. The options come apart from it. An empty name only closes.
bool UseFile(std::string_view fileName, const UseOptions& options,
             std::span<std::uint8_t> buffer = {});
// Closes the current slot (indexes, record count, locks, memo file, conditions, data file).
void CloseCurrent();
// Closes work areas 1..33 and makes 1 current.
void CloseDatabases();
// Shutdown: closes 34 and 35, then CloseDatabases.
void CloseAllWorkAreas();

// --- Field information --------------------------------------------------------------------
// Field numbers start at 1; 0 or above the count records code 220 "Invalid field number.
// [<operation>(<n>)]".

char FieldType(int n);  // ' ' when n is invalid
int FieldLen(int n);    // a D field: 10 with CenturyOn, else 8
int FieldDec(int n);
std::string Field(int n);  // the field name
// Field n's slot in the field buffer; n = 0: the whole buffer. Empty on error.
std::span<std::uint8_t> FieldAddress(int n);
// Cut to 10 characters, trailing spaces removed, upper case, first exact match; 0 if none.
int FieldNo(std::string_view name);
int FieldCount();
int RecSize();
// The current record (count + 1 at end of file, 0 for an empty table).
std::int64_t RecNo();
// The record count, refreshed from the file size on shared tables.
std::int64_t RecCount();
// The field buffer's deleted mark.
bool Deleted();
// The size of the field buffer of the current table.
std::size_t FieldBufferSize();

// --- Services offered to the optional modules ---------------------------------------------

// The current table's data file name ("" when none).
std::string CurrentDbfFileName();
// Closes the current table's data file and opens it again exclusively (deny all) or shared
// (deny none; plain read/write when NetworkLocking is off). Releases every lock first.
// Returns 0 or the platform's code; on failure the data file is closed.
int ReopenCurrent(bool exclusive);
bool IsCurrentExclusive();

// --- Settings -----------------------------------------------------------------------------

bool HideDeleted();
void SetHideDeleted(bool on);

// --- Internal helpers shared by the work-area files ---------------------------------------

// The in-use check: the current table, or nullptr after recording code 215.
TWorkArea* InUse(std::string_view operation);
// On shared tables: record count := (file size - header length) div record length.
void RefreshRecordCount(TWorkArea& area);
// The record image <-> field buffer conversions (field_buffer.h has the rules).
// DbfToBuffer also keeps the image as the one the buffer was filled from (bufferImage).
void DbfToBuffer(TWorkArea& area);
void BufferToDbf(TWorkArea& area);
void ClearRecord(TWorkArea& area);
// Drops the read-ahead of forward moves (after any write to the table).
inline void DropReadAhead(TWorkArea& area) { area.readAheadCount = 0; }
// ClearRecord on the current table (in-use check "ClearRecord").
void ClearRecord();

}  // namespace payquill
