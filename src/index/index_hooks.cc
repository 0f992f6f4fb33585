// IndexInit: the index module's entry points in the engine's IndexHooks.
#include <cstdio>
#include <cstring>

#include "engine/error.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "expr/date_functions.h"
#include "expr/expr.h"
#include "index/index_area.h"
#include "index/ndx_key.h"
#include "index/reindex.h"
#include "textutil/decimal_text.h"

namespace payquill {

using namespace index;

namespace {

// The current work area's index state, or nullptr.
AreaState* Current() {
  TWorkArea* area = CurrentArea();
  return area ? StateOf(*area) : nullptr;
}

// Gives nullptr in natural order even while indexes are open, so the hooks built on it then behave
// as if there were no index.
IndRec* Controlling() {
  AreaState* st = Current();
  return st && !st->naturalOrder ? st->controlling() : nullptr;
}

// Runs a navigation routine with engine exceptions absorbed (result 0).
template <typename F>
std::int32_t Absorbed(F f) {
  TWorkArea* area = CurrentArea();
  if (area == nullptr) return 0;
  try {
    return f(*area);
  } catch (const EKestrelError&) {
    return 0;
  }
}

// Does nothing without a work area. Unlike Absorbed it lets engine exceptions through to the
// caller, so a failed key update isn't hidden here.
template <typename F>
void OnCurrent(F f) {
  if (TWorkArea* area = CurrentArea()) f(*area);
}

// Returns a function that makes the key text of whatever record is current when it is called. The
// order is chosen now, though: a later change of order doesn't affect a function already handed
// out. In natural order, or for an order out of range, the text is the record number, ten wide:
// record 42 gives "Rec:" followed by eight blanks and 42.
std::function<std::string()> KeyTextOf(int order) {
  AreaState* st = Current();
  if (st == nullptr || st->naturalOrder || order < 1 || order > kOrderSlots) {
    return [] {
      char buf[32];
      std::snprintf(buf, sizeof buf, "Rec:%10lld", static_cast<long long>(RecNo()));
      return std::string(buf);
    };
  }
  IndRec* rec = st->order[order];
  // An empty slot gives an empty function, which must be tested before it is called.
  if (rec == nullptr) return {};
  // Holds a plain pointer to the index record, so the function must not be called after that
  // record is gone.
  return [rec]() -> std::string {
    TWorkArea* area = CurrentArea();
    if (area == nullptr) return "";
    if (rec->keyMaker) return rec->keyMaker();
    std::string key;
    if (!BuildKey(*area, *rec, " [KeyText]", &key)) return "";
    // Ends at the first NUL or after 100 characters, whichever comes first; without a NUL, find
    // gives npos and 100 decides.
    if (rec->character()) return key.substr(0, std::min<std::size_t>(key.find('\0'), 100));
    const double value =
        DecodeNumericKey({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
    if (rec->resultType == 'D') {
      char out[10];
      const int n = expr::WriteDtoc(value, CurrentDateFormat(), out);
      return std::string(out, n);
    }
    std::string text = ExactFixedText(value, rec->expr->resultDecimals());
    const std::size_t width = rec->expr->resultWidth();
    // Right-aligned to the expression's width: "12.50" in a width of 8 gets three leading blanks.
    // A longer text is left whole.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
  };
}

}  // namespace

// Fills the hook table once. A second call returns at once, while hooks already set by something
// else give code 254 and are left as they are.
void IndexInit() {
  IndexHooks& hooks = GetIndexHooks();
  if (Settings().started && hooks.first) return;
  if (hooks.first) {
    SetError(254, "ERROR: BOTH INDEX4 and RIVAV units linked in. [IndexInit]");
    return;
  }
  Settings().found = false;
  hooks.seek = [](std::string_view key) {
    try {
      Find(key);
    } catch (const EKestrelError&) {
    }
  };
  hooks.hasControllingIndex = [] { return Controlling() != nullptr; };
  // Asks about open indexes, not the selected order, so keys are still reported as maintained in
  // natural order, where hasControllingIndex is false.
  hooks.indexesMaintained = [] {
    AreaState* st = Current();
    return st != nullptr && st->any();
  };
  hooks.first = [] { return Absorbed(FindFirstRec); };
  hooks.last = [] { return Absorbed(FindLastRec); };
  hooks.next = [] { return Absorbed(FindNextRec); };
  hooks.prior = [] { return Absorbed(FindPriorRec); };
  // True without a work area; otherwise either the area's flag or the controlling tree's is
  // enough.
  hooks.bof = [] {
    IndRec* rec = Controlling();
    TWorkArea* area = CurrentArea();
    // The work area keeps its own flags too (GoTop after a move before the first key).
    return area == nullptr || area->dbf.bof || (rec != nullptr && rec->tree->bof());
  };
  hooks.eof = [] {
    IndRec* rec = Controlling();
    TWorkArea* area = CurrentArea();
    return area == nullptr || area->dbf.eof || (rec != nullptr && rec->tree->eof());
  };
  // Sets only the tree's flag. The area's own flag is untouched, and without a controlling index
  // nothing happens.
  hooks.setBof = [](bool on) {
    if (IndRec* rec = Controlling()) rec->tree->setBof(on);
  };
  hooks.setEof = [](bool on) {
    if (IndRec* rec = Controlling()) rec->tree->setEof(on);
  };
  hooks.indexFileName = [](int order) -> std::string {
    AreaState* st = Current();
    if (st == nullptr || order < 1 || order > kOrderSlots || st->order[order] == nullptr) return "";
    return st->order[order]->name;
  };
  // Works on the area it is given, which need not be the current one.
  hooks.closeAll = [](TWorkArea& area) { CloseAll(area); };
  hooks.storeCurrentKeys = [] { OnCurrent(StoreCurrentKeys); };
  hooks.addKeys = [] { OnCurrent(AppendNewKey); };
  hooks.updateKeys = [] { OnCurrent(UpdateKeys); };
  hooks.synchronise = [] { OnCurrent(SyncAll); };
  hooks.synchroniseControlling = [] { OnCurrent(SyncControlling); };
  hooks.reindex = [](bool partOfPack) {
    // Pack goes on to hand the table back shared; the failure stays recorded.
    try {
      ReindexOpenIndexes(partOfPack);
    } catch (const EKestrelError&) {
    }
  };
  hooks.keyText = KeyTextOf;
  // An order that is out of range or empty counts as ascending, just as it counts as not soundex
  // below.
  hooks.ascending = [](int order) {
    AreaState* st = Current();
    if (st == nullptr || order < 1 || order > kOrderSlots || !st->order[order]) return true;
    return !st->order[order]->descending;
  };
  hooks.soundex = [](int order) {
    AreaState* st = Current();
    if (st == nullptr || order < 1 || order > kOrderSlots || !st->order[order]) return false;
    return st->order[order]->soundex;
  };
  hooks.found = [] { return Settings().found; };
  hooks.enterLockBracket = [] { OnCurrent(EnterLockBracket); };
  hooks.leaveLockBracket = [] { OnCurrent(LeaveLockBracket); };
  hooks.enterReadBracket = [] { OnCurrent(EnterReadBracket); };
  hooks.leaveReadBracket = [] { OnCurrent(LeaveReadBracket); };
  // Only marks the current area's index state; nothing is rebuilt or read again here.
  hooks.outOfStep = [] {
    OnCurrent([](TWorkArea& area) {
      if (AreaState* st = StateOf(area)) st->outOfStep = true;
    });
  };
  // Set last: together with hooks.first it is what lets the next call recognise this module's own
  // hooks.
  Settings().started = true;
}

}  // namespace payquill
