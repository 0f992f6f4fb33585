// Keeping every open index of a work area in step with appended and rewritten records:
// StoreCurrentKeys, AppendNewKey and CompareKeys.
#include <cstring>
#include <vector>

#include "engine/error.h"
#include "engine/work_area.h"
#include "index/index_area.h"

namespace payquill::index {

void StoreCurrentKeys(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  const TDbfHandle& h = area.dbf;
  for (int i = 1; i <= kOrderSlots; ++i) {
    IndRec* rec = st->order[i];
    if (rec == nullptr) continue;
    if (h.recordCount == 0 || h.currentRecord < 1 || h.currentRecord > h.recordCount) {
      rec->currentKey = BlankKey(*rec);
      continue;
    }
    if (!BuildKey(area, *rec, " [StoreCurrentKeys]", &rec->currentKey, true)) return;
  }
}

void AppendNewKey(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  if (!RefreshAnchors(area)) return;
  const std::uint32_t record = area.dbf.currentRecord;
  struct Added {
    IndRec* rec;
    std::string key;
  };
  std::vector<Added> added;
  bool failed = false;
  for (int i = 1; i <= kOrderSlots && !failed; ++i) {
    IndRec* rec = st->order[i];
    if (rec == nullptr) continue;
    std::string key;
    if (!BuildKey(area, *rec, " [AppendNewKey]", &key)) {
      failed = true;
      break;
    }
    const std::uint32_t root = rec->file->header().rootBlock;
    const std::uint32_t next = rec->file->header().nextFreeBlock;
    bool inserted = false;
    const IndexStatus s =
        rec->tree->Insert(rec->Bytes(key), record, rec->file->header().unique != 0, &inserted);
    if (!s.ok()) {
      SetError(s.code, s.message + " [AppendIndex]");
      failed = true;
      break;
    }
    if (!WriteAnchorIfChanged(area, *rec, root, next)) {
      failed = true;
      break;
    }
    if (inserted) added.push_back({rec, std::move(key)});
  }
  if (failed) {
    // Take the keys out of the indexes that took them, last first; the first error stays.
    const ErrorSnapshot failure = ErrorSnapshot::Take();
    bool corrupted = false;
    std::string corruptedName;
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
      const IndexStatus s = it->rec->tree->Remove(it->rec->Bytes(it->key), area.dbf.recordCount);
      if (!s.ok() && !corrupted) {
        corrupted = true;
        corruptedName = it->rec->name;
      }
      WriteAnchor(area, *it->rec);
    }
    if (corrupted) {
      SetError(254, "Index file corrupted. " + corruptedName + " [AppendNewKey]");
    } else {
      failure.Record();
    }
    return;
  }
  SyncAll(area);
}

void UpdateKeys(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  const TDbfHandle& h = area.dbf;
  const std::uint32_t record = h.currentRecord;
  for (int i = 1; i <= kOrderSlots; ++i) {
    IndRec* rec = st->order[i];
    if (rec == nullptr) continue;
    std::string key;
    if (!BuildKey(area, *rec, " [CompareKeys]", &key)) return;
    NdxTree& t = *rec->tree;
    const bool unique = rec->file->header().unique != 0;
    const bool onRecord = t.hasEntry() && t.record() == record;
    if (!onRecord && !unique) {
      SetError(254, "Record number " + std::to_string(record) + " not found in index. " +
                        rec->name + " [CompareKeys]");
      return;
    }
    const auto entry = t.key();
    if (onRecord && std::memcmp(entry.data(), key.data(), key.size()) == 0) {
      rec->currentKey = key;
      continue;  // the key is unchanged: nothing is written
    }
    const std::uint32_t root = rec->file->header().rootBlock;
    const std::uint32_t next = rec->file->header().nextFreeBlock;
    if (onRecord && h.recordCount == 1) {
      if (!Report(t.OverwriteCurrentKey(rec->Bytes(key)))) return;
      rec->currentKey = key;
      continue;
    }
    if (onRecord) {
      const std::string old(entry.begin(), entry.end());
      const IndexStatus s = t.Remove(rec->Bytes(old), record, PositionTrusted(area));
      if (!s.ok()) {
        SetError(s.code, s.message + " [CompareKeys]");
        return;
      }
    }
    bool inserted = false;
    const IndexStatus s = t.Insert(rec->Bytes(key), record, unique, &inserted);
    if (!s.ok()) {
      SetError(s.code, s.message + " [CompareKeys]");
      return;
    }
    if (!WriteAnchorIfChanged(area, *rec, root, next)) return;
    rec->currentKey = key;
    if (!SyncOne(area, *rec, "[SyncIndex]")) return;
  }
}

}  // namespace payquill::index
