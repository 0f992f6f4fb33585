// The index module's state of one work area and of one open index (the IND record), and
// the helpers the module's files share. Internal to src/index.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/hooks.h"
#include "engine/work_area_state.h"
#include "index/index_build.h"
#include "index/index_journal.h"
#include "index/index_module.h"
#include "index/index_semaphore.h"
#include "index/ndx_file.h"
#include "index/ndx_key.h"
#include "index/ndx_tree.h"

namespace payquill::index {

inline constexpr int kOrderSlots = 16;
// Node images each open index may keep (512 bytes each: 8 MiB at most). Enough for every
// interior node of an index of a million keys, so that a search reads at most its leaf.
inline constexpr std::size_t kNodeCacheNodes = 16384;

// One open index file.
struct IndRec {
  std::unique_ptr<NdxFile> file;
  std::unique_ptr<NdxTree> tree;
  ExprPtr expr;           // expression index
  KeyMaker keyMaker;      // key-maker index
  char resultType = 'C';  // of the expression: C, N, D (F counts as N)
  bool noCache = false;   // NOCACHE: node images are never kept
  bool soundex = false;
  bool descending = false;
  std::string currentKey;  // key length bytes
  std::string name;        // the full file name

  bool character() const { return file->keyKind() == KeyKind::kCharacter; }
  std::size_t keyLength() const { return file->header().keyLength; }
  std::span<const std::uint8_t> Bytes(const std::string& key) const {
    return {reinterpret_cast<const std::uint8_t*>(key.data()), keyLength()};
  }
};

class AreaState : public ModuleState {
 public:
  ~AreaState() override = default;
  // owned[n]: the index opened into slot n; order[n]: the index slot n holds now.
  std::array<std::unique_ptr<IndRec>, kOrderSlots + 1> owned;
  std::array<IndRec*, kOrderSlots + 1> order{};
  bool naturalOrder = false;
  int lastOrder = 1;
  std::unique_ptr<IndexSemaphore> semaphore;
  // The table's index journal (index_journal.h), open from this program's first indexed
  // record write on; the dirty image for the indexes open now (empty: to be made again);
  // the lock brackets entered (the journal is dirty from the first entry to the last exit).
  std::unique_ptr<IndexJournal> journal;
  std::vector<std::uint8_t> journalImage;
  int journalDepth = 0;
  // A failed write could not be taken back everywhere: the indexes no longer match the
  // table, and the journal stays dirty until they are rebuilt.
  bool outOfStep = false;
  // The index being opened (its full name and key maker) while its open may finish an
  // interrupted write: a key-maker index is rebuilt only with its key maker.
  const std::string* openingName = nullptr;
  const KeyMaker* openingKeyMaker = nullptr;
  // The indexes rebuilt by finishing interrupted writes, for a caller that reports them.
  std::vector<std::string> rebuilt;

  IndRec* controlling() const { return order[1]; }
  bool any() const {
    for (int i = 1; i <= kOrderSlots; ++i) {
      if (order[i] != nullptr) return true;
    }
    return false;
  }
};

// The index module's process-wide state, held in the engine's index slot.
struct ModuleSettings final : ModuleGlobals {
  bool found = false;
  int writerTimeoutTicks = 1820;
  bool started = false;
  IndexBuildProgressFn buildProgress;  // MakeIndex's progress report; empty = none
  std::size_t sortPointers = kDefaultSortPointers;

  void Restart() override { *this = ModuleSettings{}; }
};
inline ModuleSettings& Settings() { return ModuleGlobalsOf<ModuleSettings>(ModuleSlot::kIndex); }

AreaState* StateOf(TWorkArea& area);
AreaState& EnsureState(TWorkArea& area);
bool IsShared(const TWorkArea& area);

// The file name of an index as the caller names it (option words parsed, the table's folder
// for a name without one). On file systems that tell letter cases apart, a name without an
// extension finds "<name>.ndx" when "<name>.NDX" does not exist, as other dBASE programs
// there write the extension in lower case.
IndexFileSpec ResolveIndexFileSpec(const IndexName& name, const TWorkArea* area);

// What `candidate` is among the files of the tables open in any work area: "the data file
// /data/t.dbf", "the memo file …" or "the index semaphore file …", "the index journal …". Empty
// when none of them.
std::string TableFileNamed(const std::string& candidate);
// "the index /data/x.ndx open on /data/t.dbf" when `candidate` is an index file open in any
// work area; empty when none.
std::string OpenIndexNamed(const std::string& candidate);
// What a new index file named `candidate` would take the place of: the data, memo or index
// semaphore file of a table open in any work area, or an index file open in any of them
// ("the memo file /data/t.dbt"). Empty when the name is free for an index.
std::string FileInUseNamed(const std::string& candidate);

// Records a status with SetError (nothing for success). Returns status.ok().
bool Report(const IndexStatus& status);
// Records and, when the engine only records errors, raises EKestrelError.
void Raise(std::uint16_t code, const std::string& message);

// The current record's key for `rec`, key length bytes, into *key (left alone on failure);
// false after error 266, whose text ends with `tag` (and, withPosition, the record count and
// number).
bool BuildKey(TWorkArea& area, IndRec& rec, std::string_view tag, std::string* key,
              bool withPosition = false);
// The search key of a Find text.
std::string SearchKey(IndRec& rec, std::string_view text);
// The blank current key: blanks for character keys, zeros otherwise.
std::string BlankKey(const IndRec& rec);

// When another program changed the indexes (the semaphore's change counter moved), reads
// every open index's anchor again. *changed tells whether it did.
bool RefreshAnchors(TWorkArea& area, bool* changed = nullptr);
// Whether the indexes' positions (and cached nodes) are as the files hold them: always for
// a table nobody else writes; for a shared one only while settled (after RefreshAnchors
// inside a bracket).
bool PositionTrusted(TWorkArea& area);
// Writes the header of `rec` (with the check area) and clears its dirty mark.
bool WriteAnchor(TWorkArea& area, IndRec& rec);
// Writes the header when a structural change left it dirty.
bool WriteAnchorIfChanged(TWorkArea& area, IndRec& rec, std::uint32_t root, std::uint32_t next);

// Reads record r into the field buffer and makes it current.
bool GoRecord(TWorkArea& area, std::uint32_t r);
bool Visible(TWorkArea& area);

// Positions `rec` on the entry of the current record (SyncIndex for one index).
bool SyncOne(TWorkArea& area, IndRec& rec, const char* tag);
// The same, with the record's key given (the buffer may hold another image by then).
bool SyncOneOnKey(TWorkArea& area, IndRec& rec, const std::string& key, const char* tag);
// SyncIndex over every open index.
void SyncAll(TWorkArea& area);
// SyncIndex of the controlling index (slot 1) alone.
void SyncControlling(TWorkArea& area);
void StoreCurrentKeys(TWorkArea& area);
void AppendNewKey(TWorkArea& area);
void UpdateKeys(TWorkArea& area);

// Navigation for the hooks: record numbers, 0 when none.
std::int32_t FindFirstRec(TWorkArea& area);
std::int32_t FindLastRec(TWorkArea& area);
std::int32_t FindNextRec(TWorkArea& area);
std::int32_t FindPriorRec(TWorkArea& area);

// The table's index journal around a record write (write_intent.cc). Begun before the
// record write, inside the lock bracket; done after the last index update. false after a
// failure (recorded).
bool MarkWriteBegun(TWorkArea& area);
bool MarkWriteDone(TWorkArea& area);
// When the table's journal is dirty (a program ended between a record write and its last
// index update), or `evenIfClean`: rebuilds every index it lists in place from the table,
// drops this area's node images of them and marks the journal clean. The caller makes sure
// that nobody else reads or writes the indexes meanwhile (the table held exclusively, or the
// semaphore lock). *changed: an index was rebuilt.
IndexStatus FinishInterruptedWrite(TWorkArea& area, bool* changed, bool evenIfClean = false);
// The semaphore's recovery for `area`: finishing interrupted writes, and removing the
// journal when the last program leaves.
SemaphoreRecovery JournalRecovery(TWorkArea& area);
// Before the area's last index closes: closes the journal; an exclusive table's clean
// journal is removed.
void EndJournal(TWorkArea& area, AreaState& st);
// Builds the index open as `file` again in place (the same file: other programs keep it
// open) from the table of `area`, with the key expression (or `keyMaker`), key type and
// length and unique flag of `header`; the file ends after the new root. Recorded errors are
// left as they were.
IndexStatus RebuildInPlace(TWorkArea& area, platform::File& file, NdxHeader header,
                           const KeyMaker* keyMaker, bool soundex, bool descending);

void CloseAll(TWorkArea& area);
void EnterReadBracket(TWorkArea& area);
void LeaveReadBracket(TWorkArea& area);
void EnterLockBracket(TWorkArea& area);
void LeaveLockBracket(TWorkArea& area);
// Runs `read` (reads only: index nodes, records) in an optimistic read bracket, with errors
// held back. true when it ran and no writer can have changed what it read: its errors are
// then reported and its exception passed on. false when it could not run that way or was
// not valid: nothing it did counts (its errors are dropped), and the caller runs it again
// in a counted read bracket.
bool ReadOptimistically(TWorkArea& area, const std::function<void()>& read);

}  // namespace payquill::index
