// Locking between programs that share a table.
//
// Sharing at open: a shared table is opened read/write deny-none, an exclusive one deny-all
// (platform::Share); with NetworkLocking off every table is opened exclusively and no
// byte-range lock is ever taken.
//
// Byte-range locks on the data file live in a region far beyond the end of any table, so
// they never block reads and writes of the data. They are open-file-description locks: they
// belong to the open table, not to the process, and never wait.
//
//   lock            offset                                          length
//   semaphore       LockBase                                        1
//   append (ALock)  LockBase + 1                                    1
//   record r        LockBase + header length + (r - 1) * rec. len.  record length
//   memo file       10 (of the memo file)                           1
//
// The append byte lies below every record range (a header is at least 33 bytes), so one
// program holding record locks and another holding the append lock never block each other,
// while two programs can never both hold the append lock or lock the same record.
// Every data-file lock request makes exactly one attempt; only the memo lock retries.
#pragma once

#include <cstdint>

#include "engine/work_area_state.h"
#include "platform/env.h"

namespace payquill {

// True when the append lock is held afterwards (also after the in-use check failed).
bool ALock();
// True when the current record is locked afterwards.
bool RLock();
// True when record r is in the current work area's record-lock list.
bool IsLocked(std::int64_t r);
// n >= 1 releases record n; -1 the oldest entry; -2 the newest; -3 every entry.
bool UnlockRec(std::int64_t n);
// Releases whatever the current work area holds; lock state 0.
void Unlock();

// The lock semaphore of the current table (offered to the index module). Take: one attempt,
// true when held (always true with locking off or on an exclusive table). Release: a refusal
// records the platform's code with "Error attempting to UNLOCK file <file> in Workarea <n>".
bool LockSemaphore();
void UnlockSemaphore();

// The memo file lock of `area`'s memo file (byte 10): up to 11 attempts with a short pause
// between them. `locked` is the memo file's lock mark, kept by the memo module. Both return
// 0, or the platform's code of the refusal. On an exclusive table or with locking off both
// succeed at once without touching the file.
int LockMemoFile(const TWorkArea& area, platform::File& memoFile, bool& locked);
int UnlockMemoFile(const TWorkArea& area, platform::File& memoFile, bool& locked);

bool NetworkLocking();
void SetNetworkLocking(bool on);
// The platform's code of the last refused lock request.
int LastLockError();
// 0 = no limit (the setting in this system).
void SetRecordLockLimit(std::uint16_t limit);

// Offset and length of record r's lock range.
std::uint64_t RecordLockOffset(const TWorkArea& area, std::uint32_t r);

// Before a shared table's data file is closed with records appended: takes the append lock
// (waiting up to about two seconds for another program to release it), so that the header's
// count and the end-of-file marker are written while no other program appends; the count is
// refreshed under the lock. Without the lock the marker is not written (another program's
// record may be where it would go) and only the header is updated.
void FinishSharedHeader(TWorkArea& area);

}  // namespace payquill
