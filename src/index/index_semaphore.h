// The index semaphore file of a shared table: "<table base>.@S@" beside the table, through
// which the programs that keep the table's index files open coordinate their use.
//
// Record (the first of the file's 4-byte records; the only one used):
//   OFFSET SIZE DESCRIPTION
//        0    1 login count: programs that have index files of the table open
//        1    1 activity count: readers inside a read bracket, + 1 while a writer holds the
//               lock bracket; at most 127
//        2    2 change counter: incremented by every writer as it leaves the lock bracket
//
// Every read-modify-write of the record happens while bytes 1..4 are locked (the semaphore
// lock). LOGIN and LOGOUT also hold the table's own lock, so that creating and deleting
// the file never race with another program's login.
//
// The counts outlive a program that ends without logging out (killed, or crashed inside a
// bracket); byte-range locks do not. So beside the record each program holds two one-byte
// locks of its own slot, far beyond the file's data (nothing is stored there):
//   kPresenceBase + slot   while it is logged in
//   kActiveBase + slot     while it is counted in the activity count as a reader
// A slot is the first free byte from the process id on. Whether any other program is logged
// in or active is then known for certain by a program holding the semaphore lock (a living
// writer holds that lock itself): the other slots of the range can be locked only when no
// living program holds one. With that:
//   - a LOGIN that finds nobody else logged in starts the record afresh (counts 0): counts left by
//   ended programs, and an empty or short file left by a kill
//     while it was being created, are repaired; with others logged in such a file is an
//     error, never a wait;
//   - a LOCKSEMAPHORE that finds activity while nobody else is active takes the count as
//     left by ended programs and goes on at once instead of timing out; INCREAD, LOGIN and a
//     read of the change counter outside a bracket that find it drop it too. All of them
//     (and a LOGIN that finds nobody else logged in) first let the owner finish what such a
//     program may have left half done (SemaphoreRecovery);
//   - a LOGOUT that finds nobody else logged in deletes the file whatever its count says.
//
// Actions, named as in messages:
//   LOGIN            open (creating) the file, login count + 1
//   LOGOUT           login count - 1 (and this program's reader count), close; the last one
//                    out deletes the file
//   INCREAD/DECREAD  enter/leave a read bracket; only the outermost changes the record;
//                    readers never wait for a writer
//   LOCKSEMAPHORE    enter the lock bracket: wait until no other reader or writer is active,
//                    then keep the semaphore lock; times out with code 1202
//   UNLOCKSEMAPHORE  leave it: change counter + 1, activity 0, semaphore lock released
//
// A writer holds the semaphore lock from entering its lock bracket to leaving it, and it
// writes the record (activity + 1) only after taking the lock and (counter + 1, activity 0)
// before releasing it; nobody else can even look at the record meanwhile. So a writer holds
// no activity lock of its own for its bracket (unless it is also counted as a reader): a
// dead writer's activity is found by the next program to take the semaphore lock exactly
// as before, with no living activity lock beside it.
//
// Optimistic read brackets, where every program sees the others' writes at once through
// one page cache (a local file system; see CoherentFileSystem): a reader neither counts
// itself nor locks anything. It reads the record (activity must be 0, or it takes a
// counted bracket instead), reads what it needs, then asks whether the semaphore lock is
// held (a writer may be inside: not valid) and only after that reads the record again:
// valid when activity is still 0 and the counter has not moved. A writer releases the lock
// only after its last write, so the reads between were not torn by a writer that has since
// left (the counter moved), and a writer that entered after the question had changed
// nothing yet. A reader that was not valid does its reads again in a counted bracket.
// Writers never wait for such readers; programs that count every reader mix with them.
// After a valid bracket that found the counter as last seen, the next one skips the first
// read and is checked against the counter last seen instead: what the program holds (node
// images, anchors) is as of that counter, and any writer since has moved it, still holds
// the lock, or ended inside leaving activity (and the counted bracket that follows finishes
// what it left). Under a program that keeps writing, brackets read first again.
//
// Ending a bracket without a system call. Where stores reach other processors in the order
// they were made (x86), the reader maps the record and ends a bracket with one load of its 4
// bytes: valid when they show exactly the login count and counter of the last check (below)
// with activity 0, and the counter is the one the bracket is checked against. Without the
// lock test, a moment inside another program's record write must never look like "nobody
// came", so this kind of program
//   - writes a record whose activity goes down while another byte changes in two writes:
//     everything else first, then the activity byte alone (a writer leaving moves the
//     counter before its activity reaches 0);
//   - moves the counter when it logs out, and when it drops the activity of a program that
//     ended (whether or not anything was left to finish);
//   - holds its presence slot with a shared lock; older programs hold theirs exclusively
//     and write the record in one write.
// The check, made holding the semaphore lock (at login, leaving the lock bracket, and now
// and then by a reader of a quiet table): no other program holds its presence slot
// exclusively, that is, every program logged in or logging in is of this kind. It is kept
// with the login count and counter then. It stays true while the record shows both: an older
// program that logged in since raised the count, and bringing it back needs a logout of a
// program logged in at the check (of this kind: the counter moves) or of one that came
// after it (which raised the count itself). A writer of this kind inside raises activity
// before it writes anything; one that left moved the counter before its activity fell; one
// that ended inside leaves activity.
//
// The change counter is 16 bits: 65,536 writes bring it back where it was. So a sight of it
// vouches for a later one only within kCounterTrustMs (50 ms; no program makes that many
// index writes so fast): a bracket skips its first read, a reader trusts the node images and
// anchors it holds, and the check above stands, only while the counter they rest on was seen
// that recently; otherwise they are read, or made, again. (The login count could wrap only
// with 256 programs logged in at once.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/ndx_status.h"
#include "platform/env.h"

namespace payquill {

struct SemaphoreRecord {
  std::uint8_t logins = 0;
  std::uint8_t activity = 0;
  std::uint16_t changeCounter = 0;
};

void EncodeSemaphoreRecord(const SemaphoreRecord& r, std::span<std::uint8_t, 4> out);
SemaphoreRecord DecodeSemaphoreRecord(std::span<const std::uint8_t, 4> in);

// ".@S@" in place of the table file's extension.
std::string SemaphoreFileName(std::string_view tableFileName);

struct SemaphoreOptions {
  // How long a writer waits for the activity count to reach 0, in ticks of 1/18.2 s.
  int timeoutTicks = 1820;
  // Attempts at the semaphore lock and at the table's lock, and the pause between them.
  int lockAttempts = 1000;
  int pauseMicroseconds = 10000;
  // Optimistic read brackets where the file system allows them (false: always counted).
  bool optimisticReads = true;
};

// What the owner of a semaphore does at two moments of the protocol (both optional).
struct SemaphoreRecovery {
  // Called while this program holds the semaphore lock and no other living program can be
  // inside a bracket, when programs that ended may have left a write unfinished: activity
  // that no living program holds (found by LOCKSEMAPHORE and INCREAD), and a LOGIN with
  // nobody else logged in. Finishes what they left; *changed tells whether it wrote the
  // indexes, and then the change counter moves (other programs drop their node images). A
  // failure refuses the bracket or the login and leaves the record as it was found, so that
  // the next program tries again.
  std::function<IndexStatus(bool* changed)> finish;
  // Called by the last living program out, holding the semaphore lock, before the file goes.
  std::function<void()> lastOut;
};

// Whether programs on one machine see each other's writes to a file of this file system
// type (statfs f_type) at once, through one page cache: local disk and memory file systems.
// Network and user-space file systems are not (their locks are what revalidates a client's
// cache).
bool CoherentFileSystem(std::uint64_t type);

class IndexSemaphore {
 public:
  // `lockTable` / `unlockTable` take and release the table's own one-byte lock (one
  // attempt; true when held).
  IndexSemaphore(platform::Env& env, std::string path, SemaphoreOptions options,
                 std::function<bool()> lockTable, std::function<void()> unlockTable);
  ~IndexSemaphore();
  IndexSemaphore(const IndexSemaphore&) = delete;
  IndexSemaphore& operator=(const IndexSemaphore&) = delete;

  const std::string& path() const { return path_; }
  void SetRecovery(SemaphoreRecovery recovery) { recovery_ = std::move(recovery); }
  bool loggedIn() const { return file_ != nullptr; }

  IndexStatus Login();
  IndexStatus Logout();
  IndexStatus IncRead();
  IndexStatus DecRead();
  IndexStatus Lock();
  IndexStatus Unlock();

  // True when optimistic read brackets are used (decided at login from the file system).
  bool optimisticReads() const { return optimisticReads_; }
  // Begins an optimistic read bracket: *begun false when one cannot be had now (activity
  // in the record, another bracket of this program open, or not allowed); the caller then
  // takes a counted one. While it lasts the program is quiet, as in a read bracket.
  IndexStatus BeginOptimisticRead(bool* begun);
  // Ends it: *valid when no writer can have changed anything read since it began. When
  // not valid, whatever was read (node images kept too) is not to be trusted: the next
  // TakeChange reports a change.
  IndexStatus EndOptimisticRead(bool* valid);
  // Optimistic read brackets ended since login: valid ones and ones that were not.
  std::uint64_t optimisticValid() const { return optimisticValid_; }
  std::uint64_t optimisticNotValid() const { return optimisticNotValid_; }
  // Of the valid ones, those ended without a system call (see the header).
  std::uint64_t optimisticLockFree() const { return optimisticLockFree_; }

  // Tells whether the change counter differs from the one this program has seen; then
  // remembers it as seen. The counter is the one last read: inside a bracket, the one read
  // on entering it (nobody else can change it before this program leaves); outside, the
  // record is read again (without the lock: 4 bytes, read at once).
  IndexStatus TakeChange(bool* changed);

  // True while no other program can be writing the table's indexes: this program is counted
  // as a reader (a writer waits until no reader is active, and the reader entered only after
  // any writer before it had released the semaphore lock) or holds the lock bracket.
  // Inside an optimistic read bracket the program is taken as quiet; its end tells whether
  // it was.
  bool quiet() const { return countedAsReader_ || lockNesting_ > 0 || optimistic_; }
  // True while quiet and the change counter has been taken since the quiet spell began: every
  // change another program made before it has been seen, and no other can happen until the
  // spell ends. Node images read earlier are then as the files hold them, unless the counter
  // had moved (and the caller dropped them).
  bool settled() const { return quiet() && settled_; }
  std::uint16_t seenCounter() const { return seen_; }
  int readNesting() const { return readNesting_; }
  // The bracket invariants, in words (empty when all hold): nestings are never negative; a
  // program not logged in is in no bracket; what holds only while quiet (the spell's counter,
  // settled) is never kept outside a quiet spell. With `atRest` (between two operations of
  // the program) also: no bracket is open and this program is not counted as a reader.
  std::vector<std::string> CheckInvariants(bool atRest) const;
  int lockNesting() const { return lockNesting_; }

 private:
  IndexStatus TakeSemaphoreLock(const char* action);
  IndexStatus ReleaseSemaphoreLock(const char* action);
  IndexStatus ReadRecord(const char* action, SemaphoreRecord* r);
  // Writes r over the record, in two writes where activity goes down (see the header).
  IndexStatus WriteRecord(const char* action, const SemaphoreRecord& r);
  // The record outside the semaphore lock: one load of the mapping, or a read.
  IndexStatus LoadRecord(const char* action, SemaphoreRecord* r);
  // Holding the semaphore lock, with r the record: whether every program logged in is of
  // this kind; kept with r's login count and counter.
  void CheckLockFree(const SemaphoreRecord& r);
  // The same, taking the semaphore lock for it when it is free (one attempt).
  void TryCheckLockFree();
  // Whether r, seen at `tick`, shows the login count and counter of a check that found only
  // this kind, made or last matched recently enough to vouch for it.
  bool MatchesLockFree(const SemaphoreRecord& r, std::uint64_t tick) const;
  IndexStatus TakeTableLock(const char* action);
  void Pause() const;
  // Entering a quiet spell with the counter read at `tick` (under the semaphore lock, or
  // checked as an optimistic bracket checks it).
  void BeginQuiet(std::uint16_t counter, std::uint64_t tick);
  // Whether a sight of the counter at tick `earlier` vouches for one at `later`: the same
  // counter then means nothing changed between them (see kCounterTrustMs).
  static bool Vouches(std::uint64_t earlier, std::uint64_t later);
  // After leaving a bracket: forgets what held only while quiet.
  void EndQuietIfOver();
  // Takes this program's presence lock in a free slot (at open).
  IndexStatus TakePresence(const char* action);
  // Whether another living program holds a lock in the range at `base` (not this slot).
  bool OthersHold(std::uint64_t base);
  // Whether another program holds the semaphore lock (true when that cannot be told).
  bool SemaphoreLockedElsewhere();
  // Holds the active lock exactly while counted as a reader or holding the lock bracket.
  void SyncActiveLock();
  // Runs the recovery's finish; moves r's change counter when it wrote, and always when an
  // ended program's activity is being dropped.
  enum class Left { kNothingCounted, kActivity };
  IndexStatus Finish(SemaphoreRecord* r, Left left);
  // Outside a bracket: under the semaphore lock, finishes what programs that ended inside a
  // bracket left (when the record, read again, still says so) and drops their activity. *r:
  // the record as it is then.
  IndexStatus FinishOutsideBracket(SemaphoreRecord* r);

  platform::Env& env_;
  std::string path_;
  SemaphoreOptions options_;
  std::function<bool()> lockTable_;
  std::function<void()> unlockTable_;
  SemaphoreRecovery recovery_;
  std::unique_ptr<platform::File> file_;
  std::uint16_t seen_ = 0;
  std::uint64_t seenTick_ = 0;  // when seen_ was last the record's (TickCount)
  int readNesting_ = 0;
  int lockNesting_ = 0;
  bool countedAsReader_ = false;
  // The change counter as read during the current quiet spell (valid while haveSpellCounter_).
  std::uint16_t spellCounter_ = 0;
  std::uint64_t spellTick_ = 0;
  bool haveSpellCounter_ = false;
  bool settled_ = false;
  std::uint64_t slot_ = 0;  // valid while logged in
  bool activeHeld_ = false;
  bool optimisticReads_ = false;   // decided at login
  bool optimistic_ = false;        // inside an optimistic read bracket
  bool optimisticSpoilt_ = false;  // this program entered the lock bracket inside it
  // Whether the next optimistic bracket skips reading the record at its start (the last one
  // was valid and found the counter as last seen), and whether the current one found it moved.
  bool blindNext_ = false;
  bool optimisticSawChange_ = false;
  // Set when an optimistic bracket was not valid: node images read in it may be torn.
  bool forceChange_ = false;
  std::uint64_t optimisticValid_ = 0;
  std::uint64_t optimisticNotValid_ = 0;
  std::uint64_t optimisticLockFree_ = 0;
  // The record mapped (only where brackets may end without a system call), the last check
  // (lockFree_: it found only this kind of program; lockFreeRecord_: the login count and
  // counter then), whether the record matched it when this program entered its lock
  // bracket, and valid brackets in a row with nothing moved whose record did not match it.
  std::unique_ptr<platform::FileMapping> map_;
  bool lockFree_ = false;
  SemaphoreRecord lockFreeRecord_;
  std::uint64_t lockFreeTick_ = 0;  // when the record last matched it
  bool lockFreeCarried_ = false;
  std::uint32_t quietRun_ = 0;
  // The record as the file holds it, known while this program holds the semaphore lock and
  // has read or written it since taking it (nobody else can change it meanwhile): leaving the
  // lock bracket need not read it again.
  SemaphoreRecord current_;
  bool currentKnown_ = false;
};

}  // namespace payquill
