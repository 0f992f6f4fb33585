// Opening and closing index files into the order slots of a work area, Set_Order_To,
// CurrentOrder and IndexInfo.
#include <array>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sstream>

#include "engine/dbf_file.h"
#include "engine/debug_check.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/kestrel_error.h"
#include "engine/locks.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "index/index_area.h"
#include "index/ndx_key.h"
#include "textutil/ascii.h"

namespace payquill::index {
namespace {

std::string TableDirectory(const TWorkArea& area) {
  const std::string& f = area.dbf.fileName;
  const std::size_t slash = f.find_last_of('/');
  return slash == std::string::npos ? std::string() : f.substr(0, slash);
}

}  // namespace

// The file name of an index as the caller names it. On file systems that tell letter cases
// apart, a name without an extension finds "<name>.ndx" when "<name>.NDX" does not exist,
// as other dBASE programs there write the extension in lower case.
IndexFileSpec ResolveIndexFileSpec(const IndexName& text, const TWorkArea* area) {
  IndexFileSpec spec = ParseIndexFileSpec(text, area ? TableDirectory(*area) : "");
  platform::Env& env = TheEngine().env();
  if (spec.defaultExtension && !env.FileExists(spec.name)) {
    std::string lower = spec.name.substr(0, spec.name.size() - 3) + "ndx";
    if (env.FileExists(lower)) spec.name = std::move(lower);
  }
  return spec;
}

namespace {

constexpr const char* kOpenSuffix = " [OpenIndex/Set_Index_To]";

// Closes the index opened into slot `slot` of `st`.
void CloseOne(TWorkArea& area, AreaState& st, int slot) {
  std::unique_ptr<IndRec>& owned = st.owned[slot];
  if (!owned) return;
  IndRec& rec = *owned;
  if (rec.tree->anchorDirty()) {
    // Other programs may read the header while it is written: byte 0 is locked around it.
    const bool lock = IsShared(area);
    bool locked = !lock;
    if (lock && rec.file->file().LockRange(0, 1) == 0) locked = true;
    if (!locked) {
      SetError(33, "Could not lock index for writing anchor node " + rec.name);
    } else {
      WriteAnchor(area, rec);
      if (lock && rec.file->file().UnlockRange(0, 1) != 0) {
        SetError(33, "Could not unlock index after writing anchor node " + rec.name);
      }
    }
  }
  if (CurrentKeyExpr() == rec.expr.get()) SetCurrentKeyExpr(nullptr);
  const IndexStatus closed = rec.file->Close();
  for (auto& p : st.order) {
    if (p == &rec) p = nullptr;
  }
  owned.reset();
  st.journalImage.clear();
  Report(closed);
  if (!st.any()) EndJournal(area, st);
  if (!st.any() && st.semaphore) {
    const IndexStatus s = st.semaphore->Logout();
    st.semaphore.reset();
    Report(s);
  }
}

// The index file `name` open in any work area: the area's number and the slot, or 0.
int OpenedElsewhere(const std::string& name, int* slot) {
  for (int n = 1; n <= kWorkAreaSlots - 1; ++n) {
    TWorkArea* a = WorkAreaAt(n);
    AreaState* st = a ? StateOf(*a) : nullptr;
    if (st == nullptr) continue;
    for (int i = 1; i <= kOrderSlots; ++i) {
      if (st->owned[i] && st->owned[i]->name == name) {
        *slot = i;
        return n;
      }
    }
  }
  return 0;
}

// The whole records the data file holds beyond the count in its header become the table's,
// and the header says so. true when there were any.
bool AdoptAppendedRecords(TWorkArea& area) {
  TDbfHandle& h = area.dbf;
  std::uint64_t size = 0;
  if (h.recordLength == 0 || !h.pending.empty() || h.file->Size(&size) != 0) return false;
  const std::uint64_t records =
      size > h.headerLength ? (size - h.headerLength) / h.recordLength : 0;
  if (records <= h.recordCount || records > 0x7FFFFFFF) return false;
  h.recordCount = static_cast<std::uint32_t>(records);
  h.changeState = ChangeState::kAppended;
  UpdateHeader(h);
  return true;
}

// On an exclusive table, before its first index opens. A journal there was left by a program
// that ended without closing the table: a write it was in the middle of is finished, and the
// records it appended are kept (an exclusive table's header gets its count only when it
// closes; a shared table's count is the file's length anyway), with the indexes it kept
// rebuilt to match them. Then the journal goes (nobody else uses it).
bool FinishOnExclusiveOpen(TWorkArea& area) {
  platform::Env& env = TheEngine().env();
  const std::string path = JournalFileName(area.dbf.fileName);
  JournalContents journal;
  IndexStatus s = IndexJournal::Read(env, path, &journal);
  if (s.ok() && !journal.exists) return true;
  const bool appended = s.ok() && AdoptAppendedRecords(area);
  if (ErrorCode() != 0) return false;
  bool changed = false;
  if (s.ok()) s = FinishInterruptedWrite(area, &changed, appended);
  if (s.ok()) env.DeleteFile(path);
  return Report(s);
}

void Arrange(AreaState& st, int n) {
  for (int i = 1; i <= kOrderSlots; ++i) st.order[i] = st.owned[i].get();
  if (n != 1) std::swap(st.order[1], st.order[n]);
  for (int i = 1; i <= kOrderSlots; ++i) {
    IndRec* rec = st.order[i];
    if (rec == nullptr) continue;
    rec->file->SetCacheCapacity(rec->noCache ? 0 : kNodeCacheNodes);
  }
}

void OpenIndex(const IndexName& text, const KeyMaker* keyMaker, int order) {
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  const std::string call = "[SetIndexTo(<>," + text.text() + "," + std::to_string(order) + ")]";
  if (area != nullptr && order >= 1 && order <= kOrderSlots) {
    if (AreaState* st = StateOf(*area)) CloseOne(*area, *st, order);
  }
  const IndexFileSpec spec = ResolveIndexFileSpec(text, area);
  const std::string& name = spec.name;
  if (order < 1 || order > kOrderSlots) {
    Raise(220, "Index Order parameter out of range [SetIndexTo(<>," + name + "," +
                   std::to_string(order) + ")]");
    return;
  }
  if (area == nullptr) {
    Raise(215, "Attempt to open " + name + " index file with no DBF file open. " + call);
    return;
  }
  platform::Env& env = TheEngine().env();
  // Index maintenance writes into the file: a table's own files are never taken for one.
  if (std::string used = TableFileNamed(name); !used.empty()) {
    Raise(214, name + " is " + used + ", not an index file" + kOpenSuffix);
    return;
  }
  if (!env.FileExists(name)) {
    Raise(2, "Attempt to open " + name + " [SetIndexTo(...," + std::to_string(order) + ")]");
    return;
  }
  AreaState& st = EnsureState(*area);
  const bool shared = IsShared(*area);
  // Finishing an interrupted write may rebuild this very index, with its key maker.
  struct Opening {
    AreaState& st;
    ~Opening() {
      st.openingName = nullptr;
      st.openingKeyMaker = nullptr;
    }
  } opening{st};
  st.openingName = &name;
  st.openingKeyMaker = keyMaker;
  if (!shared && !st.any() && !FinishOnExclusiveOpen(*area)) {
    Raise(ErrorCode(), ErrorMsg());
    return;
  }
  if (shared && !st.semaphore) {
    SemaphoreOptions options;
    options.timeoutTicks = Settings().writerTimeoutTicks;
    // PAYQUILL_LOCKED_READS (any value) counts every reader, also on a local file system.
    options.optimisticReads = std::getenv("PAYQUILL_LOCKED_READS") == nullptr;
    st.semaphore = std::make_unique<IndexSemaphore>(
        env, SemaphoreFileName(area->dbf.fileName), options, [] { return LockSemaphore(); },
        [] { UnlockSemaphore(); });
    st.semaphore->SetRecovery(JournalRecovery(*area));
    const IndexStatus s = st.semaphore->Login();
    if (!s.ok()) {
      st.semaphore.reset();
      Raise(s.code, s.message);
      return;
    }
  }
  // From here on a failure must not leave a logged-in semaphore without indexes.
  const auto fail = [&](std::uint16_t code, const std::string& message) {
    if (!st.any() && st.semaphore) {
      st.semaphore->Logout();
      st.semaphore.reset();
    }
    Raise(code, message);
  };
  int otherSlot = 0;
  if (const int other = OpenedElsewhere(name, &otherSlot); other != 0) {
    TWorkArea* a = WorkAreaAt(other);
    if (a == area || a->dbf.fileName != area->dbf.fileName) {
      fail(220, "Index file already open: " + name + " for " + a->dbf.fileName +
                    "\n\rAttempting to set index of same name for " + area->dbf.fileName +
                    ". [OpenIndex/Set_Index_To]");
      return;
    }
  }
  if (st.owned[order]) {
    fail(254, std::string("Internal error: IND pointer already allocated") + kOpenSuffix);
    return;
  }
  auto rec = std::make_unique<IndRec>();
  rec->name = name;
  rec->noCache = spec.noCache;
  rec->soundex = keyMaker != nullptr && spec.soundex;
  rec->descending = keyMaker != nullptr && spec.descending;
  const platform::OpenOptions options{
      ReadOnlyOpens() ? platform::Access::kReadOnly : platform::Access::kReadWrite,
      shared ? platform::Share::kDenyNone : platform::Share::kCompat,
      platform::Disposition::kOpenExisting};
  const IndexStatus opened = NdxFile::Open(env, name, options, &rec->file);
  if (!opened.ok()) {
    fail(opened.code, "Unable to open index: " + name + kOpenSuffix);
    return;
  }
  rec->tree = std::make_unique<NdxTree>(*rec->file);
  if (shared) {
    // Other programs write these files: cached nodes serve only while none of them can be
    // writing and every earlier change has been seen (RefreshAnchors drops the cache when
    // the change counter moved).
    rec->file->SetCacheGuard([&st] { return st.semaphore && st.semaphore->settled(); });
  }
  const std::string expression = NormaliseKeyExpression(rec->file->header().expression);
  const bool marker = expression == KeyMakerMarker();
  if (keyMaker == nullptr) {
    if (marker) {
      fail(223, "Key maker function required, \"" + name +
                    "\" was created using KeyMaker function." + kOpenSuffix);
      return;
    }
    if (!expression.empty()) {
      const std::uint16_t before = ErrorCode();
      rec->expr = AssignExpr(expression);
      if (!rec->expr) SetErrorCode(before);
    }
    if (!rec->expr) {
      fail(222, "Invalid dBASE key expression or corrupted index file " + name + kOpenSuffix);
      return;
    }
    const char type = rec->expr->resultType();
    const bool numeric = type == 'N' || type == 'D' || type == 'F';
    if (type != 'C' && !numeric) {
      fail(222, kOpenSuffix);
      return;
    }
    // The expression must give the kind of key the file holds.
    if (numeric != (rec->file->keyKind() == KeyKind::kNumeric)) {
      fail(222, "Invalid dBASE key expression or corrupted index file " + name + kOpenSuffix);
      return;
    }
    rec->resultType = type == 'F' ? 'N' : type;
  } else {
    if (!marker) {
      fail(223,
           "Attempted use of Key Maker function with index file created with a dBASE key "
           "expression [OpenIndex/Set_Index_ToCB(" +
               name + ")]");
      return;
    }
    rec->keyMaker = *keyMaker;
  }
  std::uint32_t blocks = 0;
  if (!rec->file->BlockCount(&blocks).ok()) {
    fail(30, "Error opening index file: " + name + kOpenSuffix);
    return;
  }
  IndRec& ref = *rec;
  st.owned[order] = std::move(rec);
  Arrange(st, 1);
  // A next free block that is not the file's block count (a writer stopped between growing
  // the file and writing the header) is taken from the file for this program's own use; the
  // header on disk is left as it is: opening never writes, and quilldb check reports it. The
  // next write of the header in a lock bracket stores the corrected value.
  if (blocks != ref.file->header().nextFreeBlock) ref.file->mutableHeader().nextFreeBlock = blocks;
  TDbfHandle& h = area->dbf;
  RefreshRecordCount(*area);
  if (h.recordCount > 0 && order == 1) {
    // The table moves to the first visible record in index order.
    std::int32_t r = FindFirstRec(*area);
    while (r >= 1 && static_cast<std::uint32_t>(r) <= h.recordCount) {
      if (!GoRecord(*area, r)) break;
      if (Visible(*area)) break;
      r = FindNextRec(*area);
    }
    if (r < 1 || static_cast<std::uint32_t>(r) > h.recordCount) {
      ClearRecord(*area);
      h.currentRecord = h.recordCount + 1;
      h.eof = true;
    }
  } else if (h.recordCount == 0) {
    h.bof = h.eof = true;
    ref.tree->setBof(true);
    ref.tree->setEof(true);
    ref.currentKey = BlankKey(ref);
  }
  if (ErrorCode() != 0) return;
  StoreCurrentKeys(*area);
  if (ErrorCode() != 0) return;
  Set_Order_To(1);
}

}  // namespace

void CloseAll(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  for (int i = 1; i <= kOrderSlots; ++i) CloseOne(area, *st, i);
  st->naturalOrder = false;
  st->lastOrder = 1;
  EndJournal(area, *st);
  if (st->semaphore) {
    st->semaphore->Logout();
    st->semaphore.reset();
  }
}

void EnterReadBracket(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr || !st->semaphore) return;
  if (const IndexStatus s = st->semaphore->IncRead(); !s.ok()) Raise(s.code, s.message);
}

void LeaveReadBracket(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr || !st->semaphore) return;
  IndexStatus s = st->semaphore->DecRead();
  if (s.code == 254) s.message = "Non-symmetrical Lock-Unlock [SetReadSemaphoreProc]";
  if (!s.ok()) Raise(s.code, s.message);
  if constexpr (kDebugChecks) {
    DebugCheck("leaving an index bracket", st->semaphore->CheckInvariants(/*atRest=*/false));
  }
}

void EnterLockBracket(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  if (st->semaphore) {
    if (const IndexStatus s = st->semaphore->Lock(); !s.ok()) {
      Raise(s.code, s.message);
      return;
    }
  }
  // The record write begins: the journal says so before anything is written.
  if (!MarkWriteBegun(area)) {
    const ErrorSnapshot failure = ErrorSnapshot::Take();
    if (st->semaphore) st->semaphore->Unlock();
    Raise(failure.code, failure.message);
  }
}

void LeaveLockBracket(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  // Its last index update is made (or undone): the journal is clean again. A failure is
  // recorded; the journal then stays dirty, and whoever finds it so rebuilds the indexes
  // (needlessly: they are in step).
  MarkWriteDone(area);
  if (!st->semaphore) return;
  IndexStatus s = st->semaphore->Unlock();
  if (s.code == 254) s.message = "Non-symmetrical Lock-Unlock [SetLockSemaphoreProc]";
  if (!s.ok()) Raise(s.code, s.message);
  if constexpr (kDebugChecks) {
    DebugCheck("leaving an index bracket", st->semaphore->CheckInvariants(/*atRest=*/false));
  }
}

bool ReadOptimistically(TWorkArea& area, const std::function<void()>& read) {
  AreaState* st = StateOf(area);
  if (st == nullptr || !st->semaphore || !st->semaphore->optimisticReads()) return false;
  IndexSemaphore& semaphore = *st->semaphore;
  bool begun = false;
  if (!semaphore.BeginOptimisticRead(&begun).ok() || !begun) return false;
  ErrorSnapshot failure;
  std::exception_ptr thrown;
  {
    ScopedReportImmediately quiet(false);
    try {
      read();
    } catch (...) {
      thrown = std::current_exception();
    }
    failure = ErrorSnapshot::Take();
    SetErrorCode(0);
  }
  bool valid = false;
  semaphore.EndOptimisticRead(&valid);
  if (!valid) return false;
  if (thrown) std::rethrow_exception(thrown);
  failure.Record();
  return true;
}

}  // namespace payquill::index

namespace payquill {

using namespace index;

void SetIndexTo(const IndexName& name, int order) { OpenIndex(name, nullptr, order); }

void SetIndexTo(const IndexName& name, const KeyMaker& keyMaker, int order) {
  OpenIndex(name, &keyMaker, order);
}

void SetIndexTo(std::string_view names) {
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  if (area != nullptr) CloseAll(*area);
  if (!ParserLinked()) {
    SetError(221, "VIDivivu unit not linked in. [Set_Index_To]");
    return;
  }
  std::istringstream in{std::string(names)};
  std::string word;
  std::vector<std::string> list;
  while (in >> word) {
    // Option words belong to the name before them. Names keep the caller's letters: file
    // names are case-sensitive here, so upper-casing them would open other files.
    std::string upper = word;
    for (char& c : upper) c = AsciiUpper(c);
    if (!list.empty() &&
        (upper == "UNIQUE" || upper == "SOUNDEX" || upper == "DESCENDING" || upper == "NOCACHE")) {
      list.back() += " " + upper;
    } else {
      list.push_back(word);
    }
  }
  ErrorSnapshot last;  // the last failure, reported once every name was tried
  int slot = 0;
  for (const std::string& n : list) {
    if (++slot > kOrderSlots) break;
    try {
      ScopedReportImmediately quiet(false);
      OpenIndex(n, nullptr, slot);
    } catch (const EKestrelError&) {
    }
    if (ErrorCode() != 0) last = ErrorSnapshot::Take();
  }
  if (area != nullptr && StateOf(*area) && StateOf(*area)->controlling()) {
    try {
      ScopedReportImmediately quiet(false);
      Set_Order_To(1);
    } catch (const EKestrelError&) {
    }
  }
  if (last) SetError(last.code, last.message + " [SetIndexTo]");
}

void CloseIndexes() {
  TWorkArea* area = CurrentArea();
  if (area != nullptr) CloseAll(*area);
}

void Set_Order_To(int n) {
  TWorkArea* area = CurrentArea();
  const std::string call = "[Set_Order_To(" + std::to_string(n) + ")]";
  if (area == nullptr) {
    Raise(215, "No database open in current work area " + call);
    return;
  }
  const std::string dbf = "(DBF=" + area->dbf.fileName + ") ";
  if (n < 0 || n > kOrderSlots) {
    Raise(220, "Invalid Index Order Specified: SET_ORDER_TO. " + dbf + call);
    return;
  }
  AreaState* st = StateOf(*area);
  if (n == 0) {
    if (st != nullptr) st->naturalOrder = true;
    return;
  }
  if (st == nullptr || st->controlling() == nullptr) {
    Raise(221, "No primary index active. " + dbf + call);
    return;
  }
  if (!st->owned[n]) {
    Raise(221, "Index not open.. " + dbf + call);
    return;
  }
  EnterReadBracket(*area);
  Arrange(*st, n);
  st->naturalOrder = false;
  SyncAll(*area);
  if (ErrorCode() == 0) StoreCurrentKeys(*area);
  st->lastOrder = n;
  LeaveReadBracket(*area);
}

int CurrentOrder() {
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    Raise(215, "No database open in current work area [CurrentOrder]");
    return 0;
  }
  AreaState* st = StateOf(*area);
  if (st == nullptr || st->naturalOrder || !st->any()) return 0;
  return st->lastOrder;
}

IndexInfoRecord IndexInfo(const IndexName& text) {
  SetErrorCode(0);
  IndexInfoRecord info;
  TWorkArea* area = CurrentArea();
  const IndexFileSpec spec = ResolveIndexFileSpec(text, area);
  const std::string tail = "Error reading index file: \n\r[IndexInfo(<>," + spec.name + ")]";
  if (spec.name.empty() || spec.name == ".NDX") {
    SetError(220, tail);
    return info;
  }
  std::unique_ptr<platform::File> file;
  const platform::OpenOptions ro{platform::Access::kReadOnly, platform::Share::kDenyNone,
                                 platform::Disposition::kOpenExisting};
  if (const int rc = TheEngine().env().OpenFile(spec.name, ro, &file); rc != 0) {
    SetError(static_cast<std::uint16_t>(rc), tail);
    return info;
  }
  std::array<std::uint8_t, kNdxBlockSize> block{};
  const platform::IoResult r = file->ReadAt(0, block);
  file->Close();
  if (r.error != 0 || r.count != block.size()) {
    SetError(static_cast<std::uint16_t>(r.error != 0 ? r.error : 30), tail);
    return info;
  }
  NdxHeader h;
  if (const IndexStatus s = DecodeNdxHeader(block, &h); !s.ok()) {
    SetError(s.code, tail);
    return info;
  }
  info.expression = h.expression;
  info.keyLength = h.keyLength;
  const char letter = h.keyTypeLetter();
  const bool known = letter == 'C' || letter == 'N' || letter == 'F' || letter == 'D';
  info.keyType = known ? letter : (h.keyKind() == KeyKind::kCharacter ? 'C' : 'N');
  info.unique = h.unique != 0;
  info.tableName = h.checkTableName;
  info.recordCount = h.checkRecordCount;
  return info;
}

std::int32_t IndexRecordCount(const IndexName& name) {
  const IndexInfoRecord info = IndexInfo(name);
  return ErrorCode() == 0 ? info.recordCount : -1;
}

std::string IndexSemaphoreFileName() {
  TWorkArea* area = CurrentArea();
  return area ? SemaphoreFileName(area->dbf.fileName) : std::string();
}

OptimisticReadCounts CurrentOptimisticReadCounts() {
  TWorkArea* area = CurrentArea();
  AreaState* st = area ? StateOf(*area) : nullptr;
  if (st == nullptr || !st->semaphore) return {};
  return {st->semaphore->optimisticValid(), st->semaphore->optimisticNotValid(),
          st->semaphore->optimisticLockFree()};
}

void SetIndexWriterTimeout(int ticks) { Settings().writerTimeoutTicks = ticks; }
int IndexWriterTimeout() { return Settings().writerTimeoutTicks; }

}  // namespace payquill
