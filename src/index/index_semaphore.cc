#include "index/index_semaphore.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "engine/coding.h"
#include "engine/file_name.h"

namespace payquill {
namespace {

constexpr std::size_t kRecordSize = 4;
constexpr std::uint64_t kLockOffset = 1;
constexpr std::uint64_t kLockLength = 4;
constexpr std::uint8_t kMaxActivity = 127;
// The programs' presence and activity locks (see the header): one byte a slot, beyond every
// offset the record or a 32-bit lock range of other programs can reach.
constexpr std::uint64_t kSlots = std::uint64_t{1} << 22;  // the largest process id + 1
constexpr std::uint64_t kPresenceBase = std::uint64_t{2} << 32;
constexpr std::uint64_t kActiveBase = kPresenceBase + kSlots;
constexpr int kSlotProbes = 256;
// Valid optimistic brackets in a row, with nothing moved and a record that no longer matches
// the last check, before a reader checks again (under the semaphore lock) whether it may end
// its brackets without a system call: only a quiet table is worth it, and a writer meeting
// the check's lock waits a pause. After a check that found an older program, the longer run.
constexpr std::uint32_t kQuietBeforeCheck = 32;
constexpr std::uint32_t kQuietBetweenChecks = 4096;
// How long, in milliseconds, one sight of the change counter vouches for the next: it is 16
// bits, and no program makes 65,536 index writes in this time, so two sights this close that
// show the same counter show that nothing changed between them. Older sights are not trusted:
// node images and anchors are read again, and the check for ending brackets without a system
// call is made again.
constexpr std::uint64_t kCounterTrustMs = 50;

// Whether every other processor sees this one's stores in the order they were made and a
// single aligned 4-byte load sees one moment of memory (x86's total store order), which the
// check without a system call relies on (see the header).
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kStoresSeenInOrder = true;
#else
constexpr bool kStoresSeenInOrder = false;
#endif

std::string Db(const std::string& what, const std::string& name, const char* action) {
  return what + name + " Action=" + action + " [Database Semaphore]";
}

}  // namespace

void EncodeSemaphoreRecord(const SemaphoreRecord& r, std::span<std::uint8_t, 4> out) {
  out[0] = r.logins;
  out[1] = r.activity;
  EncodeFixed16(out.subspan<2, 2>(), r.changeCounter);
}

SemaphoreRecord DecodeSemaphoreRecord(std::span<const std::uint8_t, 4> in) {
  return {in[0], in[1], DecodeFixed16(in.subspan<2, 2>())};
}

std::string SemaphoreFileName(std::string_view tableFileName) {
  return ChangeExtension(tableFileName, "@S@");
}

bool CoherentFileSystem(std::uint64_t type) {
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0xF2F52010:  // f2fs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return true;
    default:
      return false;
  }
}

IndexSemaphore::IndexSemaphore(platform::Env& env, std::string path, SemaphoreOptions options,
                               std::function<bool()> lockTable, std::function<void()> unlockTable)
    : env_(env),
      path_(std::move(path)),
      options_(options),
      lockTable_(std::move(lockTable)),
      unlockTable_(std::move(unlockTable)) {}

IndexSemaphore::~IndexSemaphore() {
  if (file_) Logout();
}

void IndexSemaphore::Pause() const {
  env_.Sleep(static_cast<std::uint64_t>(options_.pauseMicroseconds));
}

void IndexSemaphore::BeginQuiet(std::uint16_t counter, std::uint64_t tick) {
  spellCounter_ = counter;
  spellTick_ = tick;
  haveSpellCounter_ = true;
}

bool IndexSemaphore::Vouches(std::uint64_t earlier, std::uint64_t later) {
  return later <= earlier + kCounterTrustMs;
}

void IndexSemaphore::EndQuietIfOver() {
  if (quiet()) return;
  haveSpellCounter_ = false;
  settled_ = false;
}

IndexStatus IndexSemaphore::TakePresence(const char* action) {
  const auto first = static_cast<std::uint64_t>(::getpid()) % kSlots;
  for (int i = 0; i < kSlotProbes; ++i) {
    const std::uint64_t slot = (first + static_cast<std::uint64_t>(i)) % kSlots;
    if (file_->LockRange(kPresenceBase + slot, 1) == 0) {
      // Claimed exclusively, then held shared: what tells other programs that this one leaves
      // its brackets as the header describes. Programs that hold their slot exclusively
      // (older ones) still find it taken. Should the change fail, the exclusive lock stays and
      // other programs take this one for an older one.
      file_->LockRangeShared(kPresenceBase + slot, 1);
      slot_ = slot;
      return IndexStatus::Ok();
    }
  }
  return IndexStatus::Error(33, Db("Cannot lock a slot of: ", path_, action));
}

bool IndexSemaphore::OthersHold(std::uint64_t base) {
  // Locking the slots below and above this one succeeds only when nobody holds any of them.
  const auto probe = [this](std::uint64_t from, std::uint64_t count) {
    if (count == 0) return true;
    if (file_->LockRange(from, count) != 0) return false;
    file_->UnlockRange(from, count);
    return true;
  };
  return !(probe(base, slot_) && probe(base + slot_ + 1, kSlots - slot_ - 1));
}

void IndexSemaphore::SyncActiveLock() {
  // A writer holds the semaphore lock for its whole bracket: nobody can look for its
  // activity lock meanwhile, so only a counted reader holds one.
  const bool want = file_ && countedAsReader_;
  if (want == activeHeld_) return;
  if (want) {
    activeHeld_ = file_->LockRange(kActiveBase + slot_, 1) == 0;
  } else {
    file_->UnlockRange(kActiveBase + slot_, 1);
    activeHeld_ = false;
  }
}

bool IndexSemaphore::SemaphoreLockedElsewhere() {
  bool held = true;
  return file_->RangeLockedElsewhere(kLockOffset, kLockLength, &held) != 0 || held;
}

IndexStatus IndexSemaphore::Finish(SemaphoreRecord* r, Left left) {
  bool changed = false;
  IndexStatus s = recovery_.finish ? recovery_.finish(&changed) : IndexStatus::Ok();
  // Dropping an ended program's activity moves the counter whether or not anything was
  // rebuilt: a writer that ended after its last index write and before leaving its bracket
  // changed nodes without moving it.
  if (s.ok() && (changed || left == Left::kActivity)) ++r->changeCounter;
  return s;
}

IndexStatus IndexSemaphore::TakeSemaphoreLock(const char* action) {
  int rc = 0;
  for (int i = 0; i < options_.lockAttempts; ++i) {
    rc = file_->LockRange(kLockOffset, kLockLength);
    if (rc == 0) return IndexStatus::Ok();
    Pause();
  }
  return IndexStatus::Error(1202, "10 second timeout: Cannot lock index semaphore file: " + path_ +
                                      " " + action +
                                      "\r\nPossible cause: Network lock limit exceeded\r\n"
                                      " Lock result code: " +
                                      std::to_string(rc));
}

IndexStatus IndexSemaphore::ReleaseSemaphoreLock(const char* action) {
  currentKnown_ = false;
  if (const int rc = file_->UnlockRange(kLockOffset, kLockLength); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                              "Cannot unlock index semaphore file: " + path_ + " " + action +
                                  " Reason code: " + std::to_string(rc));
  }
  return IndexStatus::Ok();
}

IndexStatus IndexSemaphore::ReadRecord(const char* action, SemaphoreRecord* r) {
  std::array<std::uint8_t, 4> b{};
  const platform::IoResult io = file_->ReadAt(0, b);
  if (io.error != 0 || io.count != b.size()) {
    return IndexStatus::Error(static_cast<std::uint16_t>(io.error != 0 ? io.error : 30),
                              Db("Cannot read: ", path_, action));
  }
  *r = DecodeSemaphoreRecord(b);
  current_ = *r;
  currentKnown_ = true;
  return IndexStatus::Ok();
}

IndexStatus IndexSemaphore::WriteRecord(const char* action, const SemaphoreRecord& r) {
  const auto failed = [&](const platform::IoResult& io, std::size_t size) {
    return io.error != 0 || io.count != size;
  };
  const auto error = [&](const platform::IoResult& io) {
    currentKnown_ = false;
    return IndexStatus::Error(static_cast<std::uint16_t>(io.error != 0 ? io.error : 29),
                              Db("Cannot write to: ", path_, action));
  };
  std::array<std::uint8_t, 4> b;
  // Activity going down while other bytes change: everything else first, the activity byte
  // alone after it, so that no moment shows the lower activity beside the old counter or
  // login count (a reader checking without a system call would take that moment for "nobody
  // came").
  const bool twoSteps = currentKnown_ && r.activity < current_.activity &&
                        (r.logins != current_.logins || r.changeCounter != current_.changeCounter);
  if (twoSteps) {
    SemaphoreRecord first = r;
    first.activity = current_.activity;
    EncodeSemaphoreRecord(first, b);
    if (const platform::IoResult io = file_->WriteAt(0, b); failed(io, b.size())) return error(io);
    const std::array<std::uint8_t, 1> activity{r.activity};
    if (const platform::IoResult io = file_->WriteAt(1, activity); failed(io, 1)) return error(io);
  } else {
    EncodeSemaphoreRecord(r, b);
    if (const platform::IoResult io = file_->WriteAt(0, b); failed(io, b.size())) return error(io);
  }
  current_ = r;
  currentKnown_ = true;
  return IndexStatus::Ok();
}

bool IndexSemaphore::MatchesLockFree(const SemaphoreRecord& r, std::uint64_t tick) const {
  return lockFree_ && Vouches(lockFreeTick_, tick) && r.logins == lockFreeRecord_.logins &&
         r.changeCounter == lockFreeRecord_.changeCounter;
}

void IndexSemaphore::CheckLockFree(const SemaphoreRecord& r) {
  // Holding the semaphore lock: no login, logout or writer can come between the record and
  // the question. An older program logged in (or logging in) holds its presence slot
  // exclusively.
  bool older = true;
  lockFree_ = map_ != nullptr &&
              file_->RangeExclusivelyLockedElsewhere(kPresenceBase, kSlots, &older) == 0 && !older;
  lockFreeRecord_ = {r.logins, 0, r.changeCounter};
  lockFreeTick_ = env_.TickCount();
}

void IndexSemaphore::TryCheckLockFree() {
  // One attempt: a writer holds the lock, so the table is not quiet after all.
  if (file_->LockRange(kLockOffset, kLockLength) != 0) return;
  SemaphoreRecord r;
  if (ReadRecord("DECREAD", &r).ok()) CheckLockFree(r);
  ReleaseSemaphoreLock("DECREAD");
}

IndexStatus IndexSemaphore::TakeTableLock(const char* action) {
  for (int i = 0; i < options_.lockAttempts; ++i) {
    if (lockTable_()) return IndexStatus::Ok();
    Pause();
  }
  return IndexStatus::Error(
      1202, "Cannot lock database for: " + path_ + " Action=" + action + " [Database Semaphore]");
}

IndexStatus IndexSemaphore::Login() {
  if (file_) return IndexStatus::Ok();
  const char* action = "LOGIN";
  if (IndexStatus s = TakeTableLock(action); !s.ok()) return s;
  IndexStatus result = [&]() -> IndexStatus {
    const platform::OpenOptions shared{platform::Access::kReadWrite, platform::Share::kDenyNone,
                                       platform::Disposition::kOpenExisting};
    int rc = env_.OpenFile(path_, shared, &file_);
    if (rc == 2) {
      // Nobody uses the table's indexes yet: create the file with one zeroed record.
      std::unique_ptr<platform::File> created;
      const platform::OpenOptions create{platform::Access::kReadWrite, platform::Share::kDenyNone,
                                         platform::Disposition::kCreateAlways};
      rc = env_.OpenFile(path_, create, &created);
      if (rc != 0) {
        return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                                  Db("Cannot open/create: ", path_, action));
      }
      const std::array<std::uint8_t, 4> zero{};
      const platform::IoResult io = created->WriteAt(0, zero);
      created->Close();
      if (io.error != 0 || io.count != zero.size()) {
        env_.DeleteFile(path_);
        return IndexStatus::Error(static_cast<std::uint16_t>(io.error != 0 ? io.error : 29),
                                  Db("Cannot write to: ", path_, action));
      }
      rc = env_.OpenFile(path_, shared, &file_);
    }
    if (rc != 0) {
      file_.reset();
      return IndexStatus::Error(static_cast<std::uint16_t>(rc), Db("Cannot open: ", path_, action));
    }
    if (IndexStatus s = TakePresence(action); !s.ok()) {
      file_.reset();
      return s;
    }
    std::uint64_t type = 0;
    optimisticReads_ =
        options_.optimisticReads && file_->FileSystemType(&type) == 0 && CoherentFileSystem(type);
    if (optimisticReads_ && kStoresSeenInOrder) file_->MapForReading(kRecordSize, &map_);
    SemaphoreRecord r;
    IndexStatus s = TakeSemaphoreLock(action);
    if (s.ok()) {
      const bool alone = !OthersHold(kPresenceBase);
      std::array<std::uint8_t, 4> b{};
      const platform::IoResult io = file_->ReadAt(0, b);
      if (io.error == 0 && io.count == b.size()) {
        current_ = DecodeSemaphoreRecord(b);
        currentKnown_ = true;
      }
      if (io.error != 0) {
        s = IndexStatus::Error(static_cast<std::uint16_t>(io.error),
                               Db("Cannot read: ", path_, action));
      } else if (alone) {
        // Whatever counts the record holds were left by programs that have ended (or it is the
        // start of a file whose creation was cut short): start afresh. The change counter
        // stays; nobody else holds anything it guards.
        r = io.count == b.size() ? DecodeSemaphoreRecord(b) : SemaphoreRecord{};
        r.logins = 0;
        r.activity = 0;
        s = Finish(&r, Left::kNothingCounted);
      } else if (io.count != b.size()) {
        s = IndexStatus::Error(
            30, Db("Damaged (too short) while other programs use it: ", path_, action));
      } else {
        r = DecodeSemaphoreRecord(b);
        // Activity while no other living program is active was left by programs that ended
        // inside a bracket: what they left is finished before this program reads anything.
        if (r.activity > 0 && !OthersHold(kActiveBase)) {
          s = Finish(&r, Left::kActivity);
          r.activity = 0;
        }
      }
    }
    if (s.ok()) {
      ++r.logins;
      s = WriteRecord(action, r);
    }
    if (s.ok()) CheckLockFree(r);
    const IndexStatus released = ReleaseSemaphoreLock(action);
    if (s.ok()) s = released;
    if (!s.ok()) {
      map_.reset();
      lockFree_ = false;
      file_.reset();
      return s;
    }
    seen_ = r.changeCounter;
    seenTick_ = env_.TickCount();
    return IndexStatus::Ok();
  }();
  unlockTable_();
  return result;
}

IndexStatus IndexSemaphore::Logout() {
  if (!file_) return IndexStatus::Ok();
  const char* action = "LOGOUT";
  if (IndexStatus s = TakeTableLock(action); !s.ok()) return s;
  SemaphoreRecord r;
  IndexStatus s = TakeSemaphoreLock(action);
  if (s.ok()) s = ReadRecord(action, &r);
  if (s.ok()) {
    if (countedAsReader_ && r.activity > 0) --r.activity;
    if (lockNesting_ > 0) r.activity = 0;  // a writer leaving inside its bracket
    if (r.logins > 0) --r.logins;
    // Other programs checking without a system call count on every logout of this kind of
    // program moving the counter (see the header).
    ++r.changeCounter;
    s = WriteRecord(action, r);
  }
  // Counts of ended programs do not keep the file: the last living program removes it.
  const bool last = !OthersHold(kPresenceBase);
  // Only for certain: another living program may still write what lastOut removes.
  if (last && recovery_.lastOut) recovery_.lastOut();
  ReleaseSemaphoreLock(action);
  map_.reset();
  lockFree_ = false;
  quietRun_ = 0;
  file_->Close();
  file_.reset();
  countedAsReader_ = false;
  activeHeld_ = false;
  optimistic_ = optimisticSpoilt_ = forceChange_ = blindNext_ = false;
  readNesting_ = lockNesting_ = 0;
  EndQuietIfOver();
  if (last || (s.ok() && r.logins == 0)) env_.DeleteFile(path_);
  unlockTable_();
  return s;
}

IndexStatus IndexSemaphore::IncRead() {
  if (!file_) return IndexStatus::Ok();
  ++readNesting_;
  if (readNesting_ != 1 || countedAsReader_) return IndexStatus::Ok();
  const char* action = "INCREAD";
  // Inside this program's own lock bracket the semaphore lock is held already, and stays.
  const bool held = lockNesting_ > 0;
  if (!held) {
    if (IndexStatus s = TakeSemaphoreLock(action); !s.ok()) return s;
  }
  SemaphoreRecord r;
  IndexStatus s = ReadRecord(action, &r);
  // Activity while no other living program is active (beside this one's own lock bracket)
  // was left by programs that ended inside a bracket: what they left is finished first.
  const std::uint8_t own = lockNesting_ > 0 ? 1 : 0;
  if (s.ok() && r.activity > own && !OthersHold(kActiveBase)) {
    s = Finish(&r, Left::kActivity);
    r.activity = own;
  }
  if (s.ok()) {
    if (r.activity < kMaxActivity) ++r.activity;
    s = WriteRecord(action, r);
    if (s.ok()) {
      if (!quiet()) BeginQuiet(r.changeCounter, env_.TickCount());
      countedAsReader_ = true;
      SyncActiveLock();  // before the semaphore lock goes: a writer tests both together
    }
  }
  const IndexStatus released = held ? IndexStatus::Ok() : ReleaseSemaphoreLock(action);
  return s.ok() ? released : s;
}

IndexStatus IndexSemaphore::DecRead() {
  if (!file_) return IndexStatus::Ok();
  const char* action = "DECREAD";
  if (readNesting_ == 0) {
    return IndexStatus::Error(
        254, "Unbalanced IncRead/DecRead for semaphore file: " + path_ + " " + action);
  }
  --readNesting_;
  if (readNesting_ != 0 || !countedAsReader_) return IndexStatus::Ok();
  const bool held = lockNesting_ > 0;  // as in IncRead
  if (!held) {
    if (IndexStatus s = TakeSemaphoreLock(action); !s.ok()) return s;
  }
  SemaphoreRecord r;
  IndexStatus s = ReadRecord(action, &r);
  if (s.ok()) {
    if (r.activity > 0) --r.activity;
    s = WriteRecord(action, r);
    if (s.ok()) countedAsReader_ = false;
    SyncActiveLock();
  }
  const IndexStatus released = held ? IndexStatus::Ok() : ReleaseSemaphoreLock(action);
  EndQuietIfOver();
  return s.ok() ? released : s;
}

IndexStatus IndexSemaphore::Lock() {
  if (!file_) return IndexStatus::Ok();
  ++lockNesting_;
  if (lockNesting_ != 1) return IndexStatus::Ok();
  // What an optimistic bracket read before this program's own writes is not checked by it.
  if (optimistic_) optimisticSpoilt_ = true;
  const char* action = "LOCKSEMAPHORE";
  // This program's own read bracket does not count against it.
  const std::uint8_t own = countedAsReader_ ? 1 : 0;
  const std::uint64_t timeoutMs =
      static_cast<std::uint64_t>(options_.timeoutTicks / 18.20648193 * 1000.0 + 0.5);
  const std::uint64_t start = env_.TickCount();
  while (true) {
    SemaphoreRecord r;
    IndexStatus s = TakeSemaphoreLock(action);
    if (!s.ok()) {
      lockNesting_ = 0;
      return s;
    }
    s = ReadRecord(action, &r);
    lockFreeCarried_ = s.ok() && MatchesLockFree(r, env_.TickCount());
    // Activity while no other living program is active was left by programs that ended
    // inside a bracket: it is not waited for.
    if (s.ok() && r.activity > own && !OthersHold(kActiveBase)) {
      s = Finish(&r, Left::kActivity);
      r.activity = own;
      if (!s.ok()) {
        ReleaseSemaphoreLock(action);
        lockNesting_ = 0;
        return s;
      }
    }
    if (s.ok() && r.activity <= own) {
      ++r.activity;
      s = WriteRecord(action, r);
      if (s.ok()) {
        if (!countedAsReader_) BeginQuiet(r.changeCounter, env_.TickCount());
        SyncActiveLock();
        return IndexStatus::Ok();  // the semaphore lock stays held
      }
    }
    ReleaseSemaphoreLock(action);
    if (env_.TickCount() - start >= timeoutMs) {
      lockNesting_ = 0;
      return IndexStatus::Error(
          1202, std::to_string(options_.timeoutTicks / 18) +
                    " second timeout, cannot read: " + path_ +
                    "\r\nPossible cause: Other user's program has terminated abnormally.\r\n"
                    "Cure: Log all users of this application off the network,\r\nthen delete " +
                    path_);
    }
    Pause();
  }
}

IndexStatus IndexSemaphore::Unlock() {
  if (!file_) return IndexStatus::Ok();
  const char* action = "UNLOCKSEMAPHORE";
  if (lockNesting_ == 0) {
    return IndexStatus::Error(254,
                              "Unbalanced Lock/Unlock for semaphore file: " + path_ + " " + action);
  }
  --lockNesting_;
  if (lockNesting_ != 0) return IndexStatus::Ok();
  // Held since the lock bracket began: nobody else can have changed the record.
  SemaphoreRecord r = current_;
  IndexStatus s = currentKnown_ ? IndexStatus::Ok() : ReadRecord(action, &r);
  if (s.ok()) {
    ++r.changeCounter;
    r.activity = countedAsReader_ ? 1 : 0;
    s = WriteRecord(action, r);
    if (s.ok()) {
      seen_ = r.changeCounter;
      seenTick_ = spellTick_ = env_.TickCount();
      spellCounter_ = r.changeCounter;  // still quiet when counted as a reader
      // Nobody logged in or out since the record was last checked (it matched when this
      // program entered, and it has held the lock since): the check carries over to the
      // counter this program moved. Otherwise it is made again, still under the lock.
      if (lockFreeCarried_) {
        lockFreeRecord_ = {r.logins, 0, r.changeCounter};
        lockFreeTick_ = seenTick_;
      } else if (map_) {
        CheckLockFree(r);
      }
    } else {
      haveSpellCounter_ = false;
    }
  }
  lockFreeCarried_ = false;
  SyncActiveLock();
  const IndexStatus released = ReleaseSemaphoreLock(action);
  EndQuietIfOver();
  return s.ok() ? released : s;
}

IndexStatus IndexSemaphore::FinishOutsideBracket(SemaphoreRecord* r) {
  const char* action = "READANCHOR";
  if (IndexStatus s = TakeSemaphoreLock(action); !s.ok()) return s;
  IndexStatus s = ReadRecord(action, r);
  if (s.ok() && r->activity > 0 && !OthersHold(kActiveBase)) {
    s = Finish(r, Left::kActivity);
    if (s.ok()) {
      r->activity = 0;
      s = WriteRecord(action, *r);
    }
  }
  const IndexStatus released = ReleaseSemaphoreLock(action);
  return s.ok() ? released : s;
}

IndexStatus IndexSemaphore::TakeChange(bool* changed) {
  *changed = false;
  if (!file_) return IndexStatus::Ok();
  std::uint16_t counter = spellCounter_;
  std::uint64_t tick = spellTick_;
  if (!quiet() || !haveSpellCounter_) {
    SemaphoreRecord r;
    tick = env_.TickCount();
    if (IndexStatus s = ReadRecord("READANCHOR", &r); !s.ok()) return s;
    // Outside a bracket, activity that no living program holds: what ended programs left is
    // finished (under the semaphore lock, where it is looked at again) before anything is read.
    // A living writer holds the semaphore lock (and no activity lock): asked first.
    if (!quiet() && r.activity > 0 && !SemaphoreLockedElsewhere() && !OthersHold(kActiveBase)) {
      if (IndexStatus s = FinishOutsideBracket(&r); !s.ok()) return s;
    }
    counter = r.changeCounter;
  }
  *changed = counter != seen_ || forceChange_ || !Vouches(seenTick_, tick);
  forceChange_ = false;
  seen_ = counter;
  seenTick_ = tick;
  settled_ = quiet();
  return IndexStatus::Ok();
}

IndexStatus IndexSemaphore::LoadRecord(const char* action, SemaphoreRecord* r) {
  if (map_) {
    *r = DecodeSemaphoreRecord(map_->LoadWord(0));
    return IndexStatus::Ok();
  }
  return ReadRecord(action, r);
}

IndexStatus IndexSemaphore::BeginOptimisticRead(bool* begun) {
  *begun = false;
  if (!file_ || !optimisticReads_ || optimistic_ || readNesting_ != 0 || lockNesting_ != 0 ||
      countedAsReader_) {
    return IndexStatus::Ok();
  }
  // The counter the bracket is checked against at its end: the one last seen, when the last
  // bracket found nothing moved and that sight still vouches for now (what this program holds
  // is as of that counter, so nothing need be read now), else the record's, read now.
  std::uint16_t counter = seen_;
  std::uint64_t tick = env_.TickCount();
  optimisticSawChange_ = false;
  if (blindNext_ && Vouches(seenTick_, tick)) {
    tick = seenTick_;
  } else {
    SemaphoreRecord r;
    if (IndexStatus s = LoadRecord("INCREAD", &r); !s.ok()) return s;
    // Activity: a writer inside (or one that ended there), or counted readers, whose writer
    // may come at any time; a counted bracket waits for neither.
    if (r.activity != 0) return IndexStatus::Ok();
    counter = r.changeCounter;
    optimisticSawChange_ = counter != seen_;
  }
  optimistic_ = true;
  optimisticSpoilt_ = false;
  BeginQuiet(counter, tick);
  *begun = true;
  return IndexStatus::Ok();
}

IndexStatus IndexSemaphore::EndOptimisticRead(bool* valid) {
  *valid = false;
  if (!optimistic_) return IndexStatus::Ok();
  const std::uint16_t began = spellCounter_;
  optimistic_ = false;
  // The record is seen between these two ticks: the earlier is when it was last known, the
  // later is how long the counter it is compared with had to vouch for.
  const std::uint64_t seenFrom = env_.TickCount();
  SemaphoreRecord r;
  bool known = false;
  if (!optimisticSpoilt_ && lockFree_ && began == lockFreeRecord_.changeCounter) {
    // Without a system call: the record, loaded at once, exactly as when it was last checked
    // (see the header for why that is enough).
    r = DecodeSemaphoreRecord(map_->LoadWord(0));
    known = r.activity == 0 && MatchesLockFree(r, env_.TickCount());
    if (known) {
      *valid = true;
      ++optimisticLockFree_;
    }
  }
  // The order matters: the record is read again only after the lock was seen free. A writer
  // writes the indexes only while it holds the lock and after writing activity + 1; it moves
  // the counter (activity 0) before it releases the lock, and one that ended inside leaves
  // the activity. So with the lock free, activity 0 and the counter as at the start (the one
  // last seen, when nothing was read then), no writer was inside since that counter was read.
  if (!known && !SemaphoreLockedElsewhere() && LoadRecord("DECREAD", &r).ok()) {
    *valid = !optimisticSpoilt_ && r.activity == 0 && r.changeCounter == began;
  }
  const std::uint64_t seenTo = env_.TickCount();
  // A bracket whose counter was seen too long before its end: the counter may have gone all
  // the way round meanwhile.
  if (*valid && !Vouches(spellTick_, seenTo)) *valid = false;
  if (*valid && began == seen_) seenTick_ = std::max(seenTick_, seenFrom);
  const bool matches = MatchesLockFree(r, seenTo);
  if (matches) lockFreeTick_ = std::max(lockFreeTick_, seenFrom);
  optimisticSpoilt_ = false;
  ++(*valid ? optimisticValid_ : optimisticNotValid_);
  if (!*valid) forceChange_ = true;
  // A bracket that found something moved (or was not valid) makes the next one read the
  // record first: another program is writing, and a bracket checked only at its end would
  // most likely be done twice.
  blindNext_ = *valid && !optimisticSawChange_;
  // A table quiet for a while whose record no longer matches the last check (another program
  // wrote, logged in or out since, or the check is too old): checked again, so that the
  // following brackets need no system call; after a check that found an older program, only
  // now and then.
  quietRun_ = blindNext_ && map_ && !matches ? quietRun_ + 1 : 0;
  if (lockNesting_ == 0 && quietRun_ >= (lockFree_ ? kQuietBeforeCheck : kQuietBetweenChecks)) {
    TryCheckLockFree();
    quietRun_ = 0;
  }
  EndQuietIfOver();
  return IndexStatus::Ok();
}

std::vector<std::string> IndexSemaphore::CheckInvariants(bool atRest) const {
  std::vector<std::string> problems;
  const auto fail = [&](const std::string& what) {
    problems.push_back("semaphore " + path_ + ": " + what);
  };
  if (readNesting_ < 0) fail("read nesting " + std::to_string(readNesting_));
  if (lockNesting_ < 0) fail("lock nesting " + std::to_string(lockNesting_));
  if (!file_ && (readNesting_ != 0 || lockNesting_ != 0 || countedAsReader_)) {
    fail("inside a bracket without being logged in");
  }
  if (settled_ && !quiet()) fail("settled outside a quiet spell");
  if (haveSpellCounter_ && !quiet()) fail("a spell counter kept outside a quiet spell");
  if (atRest) {
    if (readNesting_ != 0) fail("read bracket left open (" + std::to_string(readNesting_) + ")");
    if (lockNesting_ != 0) fail("lock bracket left open (" + std::to_string(lockNesting_) + ")");
    if (countedAsReader_) fail("still counted as a reader");
    if (optimistic_) fail("optimistic read bracket left open");
  }
  return problems;
}

}  // namespace payquill
