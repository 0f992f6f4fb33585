// A record write's intent, kept in the table's index journal (index_journal.h): marked
// before the record is written, cleared after its last index update, and finished by the
// next program when its writer ended in between.
//
// Finishing rebuilds every listed index in place from the table (a kill in the middle of a
// node split leaves a tree no update could mend), so whatever the table holds (the old or
// the new image of a rewritten record, an appended record or none) the indexes match it.
// The journal stays dirty until every listed index is rebuilt: a program killed while
// finishing leaves the work to the next, which starts it again from the table.
//
// Who finishes: on an exclusive table, the program that opens its first index; on a shared
// one, whoever next holds the semaphore lock after a program ended inside a bracket (the
// semaphore finds its activity with no living owner) or logs in alone. Either way nobody
// else reads or writes the indexes until it is done.
#include <algorithm>

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/file_clash.h"
#include "engine/file_name.h"
#include "engine/locks.h"
#include "engine/work_area.h"
#include "index/index_area.h"

namespace payquill::index {
namespace {

std::string TableDirectory(const TWorkArea& area) {
  const std::string& f = area.dbf.fileName;
  const std::size_t slash = f.find_last_of('/');
  return slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
}

// The name an index is listed under: bare in the table's folder, else the full path.
std::string ListedName(const TWorkArea& area, const std::string& file) {
  const std::string dir = TableDirectory(area);
  if (!dir.empty() && file.size() > dir.size() && file.starts_with(dir) &&
      file.find('/', dir.size()) == std::string::npos) {
    return file.substr(dir.size());
  }
  return file;
}

std::string FileOfListed(const TWorkArea& area, const std::string& listed) {
  return listed.find('/') == std::string::npos ? TableDirectory(area) + listed : listed;
}

std::vector<std::uint8_t> ImageFor(TWorkArea& area, AreaState& st) {
  std::vector<JournalEntry> entries;
  const std::string table(FileNamePart(area.dbf.fileName));
  for (int i = 1; i <= kOrderSlots; ++i) {
    const IndRec* rec = st.owned[i].get();
    if (rec == nullptr) continue;
    JournalEntry& e = entries.emplace_back();
    e.name = ListedName(area, rec->name);
    EncodeNdxHeader(rec->file->header(), area.dbf.recordCount, table, e.header);
  }
  return EncodeJournal(entries);
}

// The key maker this program has for the index file `file` (open in `area`, or being opened
// into it), with its options; nullptr when it has none.
const IndRec* KeyMakerRec(TWorkArea& area, AreaState& st, const std::string& file) {
  platform::Env& env = TheEngine().env();
  for (const auto& rec : st.owned) {
    if (rec && rec->keyMaker && SameFileName(env, rec->name, file)) return rec.get();
  }
  return nullptr;
}

// Rebuilds the listed index `file` in place.
IndexStatus RebuildListed(TWorkArea& area, AreaState& st, const std::string& file,
                          const JournalEntry& entry) {
  platform::Env& env = TheEngine().env();
  NdxHeader header;
  if (IndexStatus s = DecodeNdxHeader(entry.header, &header); !s.ok()) {
    s.message += " " + file + " [FinishWrite]";
    return s;
  }
  std::unique_ptr<platform::File> f;
  const platform::OpenOptions rw{platform::Access::kReadWrite, platform::Share::kDenyNone,
                                 platform::Disposition::kOpenExisting};
  if (const int rc = env.OpenFile(file, rw, &f); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                              "Unable to open index: " + file + " [FinishWrite]");
  }
  IndexStatus s;
  if (NormaliseKeyExpression(header.expression) == KeyMakerMarker()) {
    const KeyMaker* keyMaker = nullptr;
    bool soundex = false;
    bool descending = false;
    if (const IndRec* rec = KeyMakerRec(area, st, file)) {
      keyMaker = &rec->keyMaker;
      soundex = rec->soundex;
      descending = rec->descending;
    } else if (st.openingKeyMaker != nullptr && st.openingName != nullptr &&
               SameFileName(env, *st.openingName, file)) {
      keyMaker = st.openingKeyMaker;
      // The options of an index being opened are not known yet: only a plain key maker.
    }
    if (keyMaker != nullptr) {
      s = RebuildInPlace(area, *f, header, keyMaker, soundex, descending);
    } else {
      // Only the program with its key maker can build it: until then no reader may take its
      // stale tree for the table's. Root block 0 makes every open refuse the file.
      const std::array<std::uint8_t, 4> zero{};
      const platform::IoResult io = f->WriteAt(0, zero);
      if (io.error != 0 || io.count != zero.size()) {
        s = IndexStatus::Error(static_cast<std::uint16_t>(io.error != 0 ? io.error : 29),
                               "Error writing index file: " + file + " [FinishWrite]");
      }
    }
  } else {
    s = RebuildInPlace(area, *f, header, nullptr, false, false);
  }
  const int closed = f->Close();
  if (s.ok() && closed != 0) {
    s = IndexStatus::Error(static_cast<std::uint16_t>(closed),
                           "Error closing index file: " + file + " [FinishWrite]");
  }
  return s;
}

// Runs `f` with `area` as the current work area (key expressions compile against it).
template <typename F>
auto InArea(TWorkArea& area, F f) {
  const int previous = CurrentWorkArea();
  const bool other = CurrentArea() != &area;
  if (other) Select(area.number);
  struct Back {
    bool other;
    int previous;
    ~Back() {
      if (other) Select(previous);
    }
  } back{other, previous};
  return f();
}

}  // namespace

bool MarkWriteBegun(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr || !st->any()) return true;
  if (st->journalDepth > 0) {
    ++st->journalDepth;
    return true;
  }
  if (!st->journal) {
    st->journal =
        std::make_unique<IndexJournal>(TheEngine().env(), JournalFileName(area.dbf.fileName));
  }
  if (st->journalImage.empty()) st->journalImage = ImageFor(area, *st);
  if (!Report(st->journal->MarkDirty(st->journalImage))) return false;
  st->journalDepth = 1;
  return true;
}

bool MarkWriteDone(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr || st->journalDepth == 0) return true;
  if (--st->journalDepth > 0) return true;
  if (st->outOfStep) {
    // A failed write left the indexes behind the table: they are rebuilt now, while nobody
    // else can use them. When that fails too the journal stays dirty for the next program.
    // The failure of the write itself is what the caller hears of.
    const ErrorSnapshot failure = ErrorSnapshot::Take();
    bool changed = false;
    try {
      if (FinishInterruptedWrite(area, &changed).ok()) st->outOfStep = false;
    } catch (...) {
      // A key maker's own exception: the indexes stay to be rebuilt.
    }
    failure.Restore();
    return true;
  }
  return !st->journal || Report(st->journal->MarkClean());
}

IndexStatus FinishInterruptedWrite(TWorkArea& area, bool* changed, bool evenIfClean) {
  *changed = false;
  platform::Env& env = TheEngine().env();
  const std::string path = JournalFileName(area.dbf.fileName);
  JournalContents journal;
  if (IndexStatus s = IndexJournal::Read(env, path, &journal); !s.ok()) return s;
  if (!journal.dirty && !evenIfClean) return IndexStatus::Ok();
  AreaState& st = EnsureState(area);
  IndexStatus result = InArea(area, [&]() -> IndexStatus {
    for (const JournalEntry& entry : journal.entries) {
      const std::string file = FileOfListed(area, entry.name);
      // An index removed since is in nobody's way.
      if (!env.FileExists(file)) continue;
      if (IndexStatus s = RebuildListed(area, st, file, entry); !s.ok()) return s;
      st.rebuilt.push_back(file);
      *changed = true;
    }
    return IndexStatus::Ok();
  });
  if (!result.ok()) return result;
  if (*changed) {
    // This area's own images of them are gone.
    for (const auto& rec : st.owned) {
      if (!rec) continue;
      if (IndexStatus s = rec->file->ReadAnchor(); !s.ok()) return s;
      rec->tree->Reset();
    }
  }
  if (!journal.dirty) return IndexStatus::Ok();
  if (st.journal && st.journal->open()) return st.journal->MarkClean();
  return IndexJournal::Clear(env, path);
}

SemaphoreRecovery JournalRecovery(TWorkArea& area) {
  SemaphoreRecovery recovery;
  recovery.finish = [&area](bool* changed) { return FinishInterruptedWrite(area, changed); };
  recovery.lastOut = [path = JournalFileName(area.dbf.fileName)] {
    IndexJournal::RemoveIfClean(TheEngine().env(), path);
  };
  return recovery;
}

void EndJournal(TWorkArea& area, AreaState& st) {
  st.journalImage.clear();
  if (!st.journal) return;
  const bool clean = st.journalDepth == 0 && !st.outOfStep;
  const bool shared = IsShared(area);
  const std::string path = st.journal->path();
  st.journal->Close();
  st.journal.reset();
  // A shared table's journal goes with the last program out (the semaphore's lastOut). An
  // exclusive table's header gets the count of what this program appended first: until
  // then the journal tells the next program to keep those records (FinishOnExclusiveOpen).
  if (clean && !shared && WriteHeaderUpdateNow(area.dbf)) TheEngine().env().DeleteFile(path);
}

}  // namespace payquill::index

namespace payquill {

using namespace index;

std::vector<std::string> FinishInterruptedIndexWrites() {
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    SetError(215, "No database open in current work area [FinishInterruptedIndexWrites]");
    return {};
  }
  AreaState& st = EnsureState(*area);
  st.rebuilt.clear();
  IndexStatus s;
  if (!IsShared(*area)) {
    bool changed = false;
    s = FinishInterruptedWrite(*area, &changed);
  } else if (st.semaphore) {
    // Entering a read bracket finishes what an ended program left.
    s = st.semaphore->IncRead();
    if (s.ok()) s = st.semaphore->DecRead();
  } else {
    SemaphoreOptions options;
    options.timeoutTicks = Settings().writerTimeoutTicks;
    IndexSemaphore semaphore(
        TheEngine().env(), SemaphoreFileName(area->dbf.fileName), options,
        [] { return LockSemaphore(); }, [] { UnlockSemaphore(); });
    semaphore.SetRecovery(JournalRecovery(*area));
    s = semaphore.Login();
    if (s.ok()) s = semaphore.IncRead();
    if (s.ok()) s = semaphore.DecRead();
    const IndexStatus out = semaphore.Logout();
    if (s.ok()) s = out;
  }
  Report(s);
  return std::move(st.rebuilt);
}

}  // namespace payquill
