// The state of the work-area table: the 35 slots, the current slot, and the settings of
// record access and locking. Kept in the Engine object (engine.h); the functions of
// work_area.h, navigation.h, record_write.h, locks.h and pack.h are the only code that
// changes it.
//
// Position within an open slot (TDbfHandle::currentRecord, eof, bof):
//   record      1 <= current <= count, eof and bof off, the field buffer holds the record
//   end of file current = count + 1, eof on, the field buffer blank (ClearRecord)
//   beginning   bof on after a backward move past the first visible record; the first
//               visible record is current
//   empty table current 0, eof and bof on
//
// Lock state (TWorkArea::lockState):
//   kNone        no lock                                   <- USE, Unlock, last UnlockRec
//   kAppendLock  the append lock is held                   <- ALock
//   kRecordLocks one or more record locks are listed       <- RLock
// The two are exclusive: ALock fails while record locks are held and RLock while the
// append lock is held.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/hooks.h"

namespace payquill {

inline constexpr int kWorkAreaSlots = 35;  // 1..35
inline constexpr int kUserWorkAreas = 33;  // callers select 1..33; 34 and 35 are reserved
inline constexpr std::uint64_t kLockBase = 0x40000000;  // LockBase: start of the lock region

inline constexpr std::uint64_t kReadAheadMillis = 50;
inline constexpr std::size_t kReadAheadBytes = 64 * 1024;

enum class LockState : std::uint8_t { kNone = 0, kAppendLock = 2, kRecordLocks = 3 };

// One entry of a work area's record-lock list.
struct RecordLock {
  std::uint32_t record = 0;
  std::int16_t tag = -1;  // -1 for locks taken by RLock
};

// One open table.
struct TWorkArea {
  TDbfHandle dbf;
  int number = 0;  // slot number, 1..35
  // The field buffer: the engine's own (ownBuffer) or the caller's, of exactly bufferSize.
  std::vector<std::uint8_t> ownBuffer;
  std::span<std::uint8_t> buffer;        // view of ownBuffer or of the caller's buffer
  std::vector<std::size_t> slotOffsets;  // [n] = start of field n's slot; [0] = 0
  std::vector<std::uint8_t> swapBuffer;  // same size, used by Replace with indexes
  // The record image the field buffer was last filled from (DbfToBuffer, after every read,
  // append and replace) and its record number. Replace merges the field buffer into the
  // stored record against it, so that what another program stored since is kept.
  std::vector<std::uint8_t> bufferImage;
  std::uint32_t bufferImageRecord = 0;
  // The units (0 the deleted mark, n field n) whose stored values the last Replace kept over
  // the field buffer's, because another program had changed them too. Cleared by every
  // Replace; empty after one that wrote every change or failed.
  std::vector<int> replaceConflicts;
  std::string alias;       // upper case, at most 64 characters
  bool exclusive = false;  // opened without sharing (or locking is off)
  LockState lockState = LockState::kNone;
  std::deque<RecordLock> recordLocks;  // newest first
  ExprPtr whileCondition;
  ExprPtr filterCondition;
  // The record count was refreshed while the append lock was held, and the lock has been
  // held since: no other program can have appended, so Append need not refresh it again.
  bool countHeldUnderAppendLock = false;
  // Read-ahead of forward moves: readAheadCount records from readAheadFirst, read at
  // readAheadTick (TickCount). Dropped by every write of this table; on shared tables used
  // only while younger than kReadAheadMillis, so other programs' changes show as promptly
  // as with a read per record.
  std::vector<std::uint8_t> readAhead;
  std::uint32_t readAheadFirst = 0;
  std::uint32_t readAheadCount = 0;
  std::uint64_t readAheadTick = 0;
  std::unique_ptr<ModuleState> memo;   // the memo module's state of this table
  std::unique_ptr<ModuleState> index;  // the index module's state of this table
};

struct WorkAreaState {
  // [0] unused (not "slots": Qt defines that word)
  std::array<std::unique_ptr<TWorkArea>, kWorkAreaSlots + 1> areas;
  int current = 1;
  bool hideDeleted = false;
  bool networkLocking = true;
  std::uint16_t recordLockLimit = 0;  // 0 = no limit
  int lastLockError = 0;              // the platform's code of the last refused lock
  // Applied to the record bytes after the deletion flag (empty in this system).
  RecordCodec recordEncoder;
  RecordCodec recordDecoder;
};

}  // namespace payquill
