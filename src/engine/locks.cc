/*
 * Takes and releases byte-range locks for a work area and keeps the area's own account of them:
 * lockState tells whether it holds nothing, the append lock or record locks, and recordLocks lists
 * the locked records. The append lock and record locks exclude each other within one work area, so
 * ALock refuses while records are locked, RLock refuses while the append lock is held, and Unlock
 * leads back from either. On an exclusive table, or with network locking off, the same account is
 * kept but no request reaches the platform. The semaphore and memo locks stand outside lockState.
 */
#include "engine/locks.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/work_area.h"
#include "engine/work_area_check.h"

namespace payquill {
namespace {

WorkAreaState& State() { return TheEngine().workAreas; }

constexpr std::uint64_t kSemaphoreOffset = kLockBase;
constexpr std::uint64_t kAppendOffset = kLockBase + 1;
constexpr int kMemoLockAttempts = 11;
constexpr std::uint64_t kMemoLockPauseMicros = 20000;
// Closing a table that appended: attempts at the append lock for the header's count.
constexpr int kAppendLockAttempts = 200;
constexpr std::uint64_t kAppendLockPauseMicros = 10000;
constexpr std::uint64_t kMemoLockOffset = 10;

// True when locks on this table go to the platform.
bool PlatformLocks(const TWorkArea& area) {
  // IsOpen is part of the test because the callers go on to use area.dbf.file without checking it.
  return !area.exclusive && State().networkLocking && area.dbf.IsOpen();
}

// Call only when PlatformLocks(area) is true. A success leaves lastLockError alone, so it still
// tells of the latest refusal after later locks succeed.
int LockBytes(TWorkArea& area, std::uint64_t offset, std::uint64_t length) {
  const int code = area.dbf.file->LockRange(offset, length);
  if (code != 0) State().lastLockError = code;
  return code;
}

int UnlockBytes(TWorkArea& area, std::uint64_t offset, std::uint64_t length) {
  return area.dbf.file->UnlockRange(offset, length);
}

// Releases one list entry's platform lock; 0 or the platform's code.
int ReleaseEntry(TWorkArea& area, const RecordLock& entry) {
  if (!PlatformLocks(area)) return 0;
  return UnlockBytes(area, RecordLockOffset(area, entry.record), area.dbf.recordLength);
}

// An empty list must not keep the state kRecordLocks, or ALock would go on refusing with no record
// locked.
void AfterRemoval(TWorkArea& area) {
  if (area.recordLocks.empty()) area.lockState = LockState::kNone;
}

}  // namespace

// Records count from 1, so r must not be 0. With a 97-byte header and 20-byte records, record 3
// locks from kLockBase + 97 + 2 * 20 = kLockBase + 137. Widening r - 1 before the multiplication
// keeps the product in 64 bits.
std::uint64_t RecordLockOffset(const TWorkArea& area, std::uint32_t r) {
  return kLockBase + area.dbf.headerLength + std::uint64_t{r - 1} * area.dbf.recordLength;
}

bool ALock() {
  const WorkAreaDebugCheck check("ALock");
  TWorkArea* area = InUse("ALock");
  if (area == nullptr) return true;
  // A repeated call succeeds here without asking the platform for a lock the table already holds.
  if (area->lockState == LockState::kAppendLock) return true;
  if (area->lockState == LockState::kRecordLocks) return false;
  if (!PlatformLocks(*area)) {
    area->lockState = LockState::kAppendLock;
    return true;
  }
  if (LockBytes(*area, kAppendOffset, 1) != 0) return false;
  area->lockState = LockState::kAppendLock;
  return true;
}

bool RLock() {
  const WorkAreaDebugCheck check("RLock");
  TWorkArea* area = InUse("RLock");
  if (area == nullptr) return false;
  const std::uint16_t limit = State().recordLockLimit;
  // The limit is tested before the list is searched: with a limit of 3 and 3 entries, the call
  // returns false even when the current record is one of them.
  if (limit != 0 && area->recordLocks.size() >= limit) {
    SetError(212, "Kestrel record lock limit exceeded [RLOCK]");
    return false;
  }
  const std::uint32_t r = area->dbf.currentRecord;
  if (area->lockState == LockState::kRecordLocks &&
      std::any_of(area->recordLocks.begin(), area->recordLocks.end(),
                  [r](const RecordLock& l) { return l.record == r; })) {
    return true;
  }
  if (area->lockState == LockState::kAppendLock) return false;
  if (PlatformLocks(*area) &&
      LockBytes(*area, RecordLockOffset(*area, r), area->dbf.recordLength) != 0) {
    return false;
  }
  // New entries go to the front, so the back is the oldest; UnlockRec(-1) and UnlockRec(-2) depend
  // on this order.
  area->recordLocks.push_front({r, -1});
  area->lockState = LockState::kRecordLocks;
  return true;
}

bool IsLocked(std::int64_t r) {
  const TWorkArea* area = InUse("IsLocked");
  if (area == nullptr) return false;
  return std::any_of(area->recordLocks.begin(), area->recordLocks.end(),
                     [r](const RecordLock& l) { return l.record == r; });
}

bool UnlockRec(std::int64_t n) {
  const WorkAreaDebugCheck check("UnlockRec");
  SetErrorCode(0);
  TWorkArea* area = InUse("UnlockRec");
  if (area == nullptr) return true;
  auto& locks = area->recordLocks;
  // Records the error with immediate reporting switched off, for the length of this one call.
  auto storeQuietly = [](std::uint16_t code, const std::string& message) {
    ScopedReportImmediately quiet(false);
    SetError(code, message);
  };
  if (n >= 1) {
    const auto it = std::find_if(locks.begin(), locks.end(),
                                 [n](const RecordLock& l) { return l.record == n; });
    if (it == locks.end()) {
      storeQuietly(220, "Record not locked. [UnlockRec(" + std::to_string(n) + ")]");
      return false;
    }
    // The entry is needed for its lock offset, so the release comes before the erase. It leaves
    // the list even when the platform refuses the release; the refusal shows only in the result
    // and the error code.
    const int code = ReleaseEntry(*area, *it);
    locks.erase(it);
    AfterRemoval(*area);
    if (code != 0) SetErrorCode(static_cast<std::uint16_t>(code));
    return code == 0;
  }
  if (n == -1 || n == -2) {
    if (locks.empty()) return false;
    // A copy, because the pop destroys the list's own entry before its lock is released.
    const RecordLock entry = n == -1 ? locks.back() : locks.front();
    if (n == -1) {
      locks.pop_back();
    } else {
      locks.pop_front();
    }
    const int code = ReleaseEntry(*area, entry);
    AfterRemoval(*area);
    if (code != 0) SetErrorCode(static_cast<std::uint16_t>(code));
    return code == 0;
  }
  if (n == -3) {
    int last = 0;
    // A refusal does not stop the loop, so a release is tried for every entry. The last refusal is
    // the one reported: codes 0, 33, 0 give 33.
    while (!locks.empty()) {
      const RecordLock entry = locks.front();
      locks.pop_front();
      if (const int code = ReleaseEntry(*area, entry); code != 0) last = code;
    }
    AfterRemoval(*area);
    if (last != 0) SetErrorCode(static_cast<std::uint16_t>(last));
    return last == 0;
  }
  storeQuietly(220, "[UnlockRec(" + std::to_string(n) + ")]");
  return false;
}

void Unlock() {
  const WorkAreaDebugCheck check("Unlock");
  SetErrorCode(0);
  TWorkArea* area = InUse("Unlock");
  if (area == nullptr) return;
  // Appends held back by write-behind reach the file before another program may append.
  const bool flushed = EndAppendRun(area->dbf);
  if (area->lockState == LockState::kAppendLock && PlatformLocks(*area)) {
    if (const int code = UnlockBytes(*area, kAppendOffset, 1); code != 0) {
      SetErrorCode(static_cast<std::uint16_t>(code));
    }
  } else if (area->lockState == LockState::kRecordLocks) {
    UnlockRec(-3);
  }
  // The account is emptied whatever the platform answered, so a failed release does not leave the
  // work area in a locked state.
  area->recordLocks.clear();
  area->lockState = LockState::kNone;
  area->countHeldUnderAppendLock = false;
  // The flush result waits until here because UnlockRec clears the error code when it starts. A
  // code from releasing a lock takes precedence over 101.
  if (!flushed && ErrorCode() == 0) SetErrorCode(101);
}

bool LockSemaphore() {
  TWorkArea* area = CurrentArea();
  if (area == nullptr || !PlatformLocks(*area)) return true;
  return LockBytes(*area, kSemaphoreOffset, 1) == 0;
}

void UnlockSemaphore() {
  TWorkArea* area = CurrentArea();
  if (area == nullptr || !PlatformLocks(*area)) return;
  if (const int code = UnlockBytes(*area, kSemaphoreOffset, 1); code != 0) {
    SetError(static_cast<std::uint16_t>(code), "Error attempting to UNLOCK file " +
                                                   area->dbf.fileName + " in Workarea " +
                                                   std::to_string(area->number));
  }
}

int LockMemoFile(const TWorkArea& area, platform::File& memoFile, bool& locked) {
  if (area.exclusive || !State().networkLocking) return 0;
  int code = 0;
  // Eleven attempts have ten pauses of 20000 microseconds between them, about 0.2 seconds in all.
  // Only the final refusal reaches lastLockError, and `locked` is set on success alone, so
  // UnlockMemoFile does nothing after a failure.
  for (int attempt = 0; attempt < kMemoLockAttempts; ++attempt) {
    if (attempt > 0) TheEngine().env().Sleep(kMemoLockPauseMicros);
    code = memoFile.LockRange(kMemoLockOffset, 1);
    if (code == 0) {
      locked = true;
      return 0;
    }
  }
  State().lastLockError = code;
  return code;
}

int UnlockMemoFile(const TWorkArea& area, platform::File& memoFile, bool& locked) {
  if (area.exclusive || !State().networkLocking || !locked) return 0;
  locked = false;
  return memoFile.UnlockRange(kMemoLockOffset, 1);
}

bool NetworkLocking() { return State().networkLocking; }
void SetNetworkLocking(bool on) { State().networkLocking = on; }
int LastLockError() { return State().lastLockError; }
void SetRecordLockLimit(std::uint16_t limit) { State().recordLockLimit = limit; }

void FinishSharedHeader(TWorkArea& area) {
  if (!PlatformLocks(area) || area.dbf.changeState != ChangeState::kAppended) return;
  // An append lock already held by this work area is used as it is; the loop is then skipped.
  bool held = area.lockState == LockState::kAppendLock;
  for (int attempt = 0; !held && attempt < kAppendLockAttempts; ++attempt) {
    if (attempt > 0) TheEngine().env().Sleep(kAppendLockPauseMicros);
    // LockRange is called directly, not through LockBytes, so refusals while waiting do not change
    // lastLockError.
    held = area.dbf.file->LockRange(kAppendOffset, 1) == 0;
  }
  if (held) {
    RefreshRecordCount(area);  // closing the file releases the lock
  } else {
    area.dbf.changeState = ChangeState::kRewritten;
  }
}

}  // namespace payquill
