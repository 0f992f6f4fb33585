// Index_On and Reindex: builds that reopen what they built.
#include "index/reindex.h"

#include <array>
#include <optional>
#include <vector>

#include "engine/error.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "index/index_area.h"
#include "index/index_build.h"
#include "index/ndx_key.h"

namespace payquill {
namespace index {
namespace {

// How one open index is built again and reopened.
struct Rebuild {
  int slot = 0;
  std::string name;      // the full file name
  IndexOptions options;  // for MakeIndex and SetIndexTo
  std::string expression;
  KeyMaker keyMaker;
  bool unique = false;
  bool soundex = false;
  bool descending = false;
};

// The expression text an index file holds (100 bytes at offset 24, up to the NUL).
bool ReadExpression(IndRec& rec, std::string* text) {
  std::array<std::uint8_t, kNdxMaxExprLength> bytes{};
  const platform::IoResult r = rec.file->file().ReadAt(kNdxAnchorSize, bytes);
  if (r.error != 0 || r.count != bytes.size()) {
    SetError(static_cast<std::uint16_t>(r.error != 0 ? r.error : 30),
             "Error reading index file:  [Reindex]");
    return false;
  }
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  text->assign(bytes.begin(), end);
  return true;
}

void IndexOn(std::string_view keyExpression, const KeyMaker* keyMaker, std::string_view name) {
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  if (area != nullptr) {
    CloseAll(*area);
    if (ErrorCode() != 0) return;
    AreaState* st = StateOf(*area);
    if (st != nullptr && st->owned[1]) {
      SetError(254, "Internal error: IND pointer already allocated [Index_On]");
      return;
    }
  }
  std::string_view trimmed = name;
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) < 33) {
    trimmed.remove_prefix(1);
  }
  if (trimmed.empty()) return;
  if (keyMaker == nullptr) {
    if (!ParserLinked()) {
      SetError(221, "VIDivivu unit not linked in. [Index_On]");
      return;
    }
    MakeIndex(keyExpression, name);
    if (ErrorCode() == 0) SetIndexTo(name, 1);
  } else {
    MakeIndex(name, *keyMaker, false, false, false);
    if (ErrorCode() == 0) SetIndexTo(name, *keyMaker, 1);
  }
}

}  // namespace

void ReindexOpenIndexes(bool partOfPack) {
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    SetError(215, "No database open in current work area [Reindex]");
    return;
  }
  AreaState* st = StateOf(*area);
  // Pack asks whenever the module keeps state for the table, which outlives its indexes.
  if (partOfPack && (st == nullptr || !st->any())) return;
  if (st == nullptr || !st->any()) {
    SetError(221, "No open indexes with " + area->dbf.fileName + " [Reindex]");
    return;
  }
  // The order to select again at the end. The indexes are taken by the slot they were
  // opened into; selecting order 1 first (which synchronises every index with the current
  // record) is left out, as after a pack the indexes cannot find the moved records.
  const int order = CurrentOrder();
  const bool sharedIndexes = st->semaphore != nullptr;

  std::vector<Rebuild> plan;
  for (int slot = 1; slot <= kOrderSlots; ++slot) {
    IndRec* rec = st->owned[slot].get();
    if (rec == nullptr) continue;
    Rebuild r;
    r.slot = slot;
    r.name = rec->name;
    r.unique = rec->file->header().unique != 0;
    r.soundex = rec->soundex;
    r.descending = rec->descending;
    // The index's own full path, taken whole (a folder named "x unique" holds no option), and
    // its options apart.
    r.options = {.unique = r.unique,
                 .soundex = r.soundex,
                 .descending = r.descending,
                 // The index keeps the no-cache choice it was opened with.
                 .noCache = rec->noCache};
    if (rec->keyMaker) {
      r.keyMaker = rec->keyMaker;
    } else if (!ReadExpression(*rec, &r.expression)) {
      return;
    }
    plan.push_back(std::move(r));
  }
  // Every index is closed before the first is rebuilt: reopening one synchronises all open
  // indexes with the current record, which an index not yet rebuilt (after a pack) cannot.
  CloseAll(*area);
  if (ErrorCode() != 0) return;
  // An index whose build fails stays closed; the others are built and reopened all the
  // same, so that they go on being maintained. The first failure is recorded at the end.
  ErrorSnapshot first;  // the first failure; reported once everything is reopened
  std::vector<bool> built(plan.size(), false);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Rebuild& r = plan[i];
    if (r.keyMaker) {
      MakeIndex(IndexName::Path(r.name, r.options), r.keyMaker, r.unique, r.descending, r.soundex);
    } else {
      MakeIndex(r.expression, IndexName::Path(r.name, r.options));
    }
    built[i] = ErrorCode() == 0;
    if (!built[i] && !first) first = ErrorSnapshot::Take();
  }
  bool reopenedOrder = order == 0;
  {
    // During a pack the table is held exclusively for a moment only; indexes that were
    // shared are opened shared again (semaphore, no node cache).
    const bool exclusive = area->exclusive;
    if (partOfPack && sharedIndexes) area->exclusive = false;
    struct Restore {
      TWorkArea* area;
      bool exclusive;
      ~Restore() { area->exclusive = exclusive; }
    } restore{area, exclusive};
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (!built[i]) continue;
      const Rebuild& r = plan[i];
      SetErrorCode(0);
      if (r.keyMaker) {
        SetIndexTo(IndexName::Path(r.name, r.options), r.keyMaker, r.slot);
      } else {
        SetIndexTo(IndexName::Path(r.name, r.options), r.slot);
      }
      if (ErrorCode() != 0) {
        if (!first) first = ErrorSnapshot::Take();
      } else if (r.slot == order) {
        reopenedOrder = true;
      }
    }
  }
  SetErrorCode(0);
  if (reopenedOrder && (order == 0 || st->owned[order])) Set_Order_To(order);
  if (first) first.Record();
}

}  // namespace index

void Index_On(std::string_view keyExpression, std::string_view name) {
  index::IndexOn(keyExpression, nullptr, name);
}

void Index_On(const KeyMaker& keyMaker, std::string_view name) {
  index::IndexOn({}, &keyMaker, name);
}

void Reindex() { index::ReindexOpenIndexes(false); }

namespace index {
namespace {

// What RebuildIndexFile builds: the file, its expression and unique flag; or why it cannot.
struct FileRebuild {
  std::string file;
  std::string expression;
  bool unique = false;
  std::uint16_t code = 0;  // 0: it can be built
  std::string why;
};

FileRebuild PlanFileRebuild(const IndexName& name) {
  FileRebuild plan;
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    plan.code = 215;
    plan.why = "No database open in current work area [RebuildIndexFile]";
    return plan;
  }
  plan.file = ResolveIndexFileSpec(name, area).name;
  const std::string tag = " [RebuildIndexFile(" + plan.file + ")]";
  if (const std::string used = FileInUseNamed(plan.file); !used.empty()) {
    plan.code = 214;
    plan.why = plan.file + " is " + used + tag;
    return plan;
  }
  const ErrorSnapshot before = ErrorSnapshot::Take();
  const IndexInfoRecord info = IndexInfo(IndexName::Path(plan.file));
  const std::uint16_t infoCode = ErrorCode();
  SetErrorCode(0);
  before.Restore();
  if (infoCode != 0) {
    plan.code = infoCode == 2 ? 2 : 222;
    plan.why = "Cannot read the header of index file " + plan.file + tag;
    return plan;
  }
  plan.expression = NormaliseKeyExpression(info.expression);
  plan.unique = info.unique;
  if (plan.expression == KeyMakerMarker()) {
    plan.code = 223;
    plan.why =
        plan.file + " was made with a key-maker function; only its program rebuilds it" + tag;
  } else if (plan.expression.empty()) {
    plan.code = 222;
    plan.why = plan.file + " holds no key expression" + tag;
  }
  return plan;
}

}  // namespace
}  // namespace index

std::string IndexFileNotRebuildable(const IndexName& name) {
  return index::PlanFileRebuild(name).why;
}

void RebuildIndexFile(const IndexName& name) {
  SetErrorCode(0);
  const index::FileRebuild plan = index::PlanFileRebuild(name);
  if (plan.code != 0) {
    SetError(plan.code, plan.why);
    return;
  }
  MakeIndex(plan.expression, IndexName::Path(plan.file, {.unique = plan.unique}));
}

}  // namespace payquill
