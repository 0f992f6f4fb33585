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

namespace {

// Whether an entry is in an index. kUnknown after a failed insert or removal, which may have
// written part of its nodes.
enum class Entry : std::uint8_t { kAbsent, kPresent, kUnknown };

// What one index went through for one record write, so that a failure can take it back.
struct KeyChange {
  IndRec* rec = nullptr;
  std::string oldKey;  // the entry the record had (rewrites); empty for an append
  std::string newKey;  // the entry the record is to have
  Entry oldEntry = Entry::kAbsent;
  Entry newEntry = Entry::kAbsent;
  bool overwritten = false;  // the single entry's key was overwritten in place
};

// Whether (key, record) is in the index; the position is left on it when it is.
IndexStatus Holds(IndRec& rec, const std::string& key, std::uint32_t record, bool* found) {
  *found = false;
  if (IndexStatus s = rec.tree->Seek(rec.Bytes(key)); !s.ok()) return s;
  return rec.tree->StepToRecord(rec.Bytes(key), record, found);
}

// Puts one index back as it was before `c`.
IndexStatus Undo(const KeyChange& c, std::uint32_t record) {
  IndRec& rec = *c.rec;
  NdxTree& t = *rec.tree;
  if (c.overwritten) {
    // A single-entry index: the entry is the first one whatever its key is now.
    if (IndexStatus s = t.First(); !s.ok()) return s;
    return t.OverwriteCurrentKey(rec.Bytes(c.oldKey));
  }
  bool found = c.newEntry == Entry::kPresent;
  if (c.newEntry == Entry::kUnknown) {
    if (IndexStatus s = Holds(rec, c.newKey, record, &found); !s.ok()) return s;
  }
  if (found) {
    if (IndexStatus s = t.Remove(rec.Bytes(c.newKey), record); !s.ok()) return s;
  }
  if (c.oldKey.empty()) return IndexStatus::Ok();
  found = c.oldEntry == Entry::kPresent;
  if (c.oldEntry == Entry::kUnknown) {
    if (IndexStatus s = Holds(rec, c.oldKey, record, &found); !s.ok()) return s;
  }
  if (found) return IndexStatus::Ok();
  bool inserted = false;
  return t.Insert(rec.Bytes(c.oldKey), record, rec.file->header().unique != 0, &inserted);
}

// Takes back the changes, last first. When all are undone the error recorded before is
// recorded again (the caller hears of the failure that stopped the write); when an index
// cannot be put back it is reported as corrupted, since its keys no longer match the table.
void UndoKeyChanges(TWorkArea& area, const std::vector<KeyChange>& changes, const char* tag) {
  const ErrorSnapshot failure = ErrorSnapshot::Take();
  const std::uint32_t record = area.dbf.currentRecord;
  std::string corrupted;
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    IndRec& rec = *it->rec;
    const bool undone = Undo(*it, record).ok();
    SetErrorCode(0);
    // The header in memory may hold blocks a failed split took: written back either way.
    if ((!WriteAnchor(area, rec) || !undone) && corrupted.empty()) corrupted = rec.name;
    rec.tree->Reset();  // the position is found again by the next move
  }
  if (!corrupted.empty()) {
    if (AreaState* st = StateOf(area)) st->outOfStep = true;
    SetError(254, failure.message + " Index file corrupted. " + corrupted + " " + tag);
  } else {
    failure.Record();
  }
}

}  // namespace

// Either every open index takes the record's key or, after a failure (recorded), none does.
void AppendNewKey(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  if (!RefreshAnchors(area)) return;
  const std::uint32_t record = area.dbf.currentRecord;
  std::vector<KeyChange> added;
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
      // A failed insert may have written part of its nodes: undone like the others.
      added.push_back({rec, "", std::move(key), Entry::kAbsent, Entry::kUnknown, false});
      failed = true;
      break;
    }
    added.push_back(
        {rec, "", key, Entry::kAbsent, inserted ? Entry::kPresent : Entry::kAbsent, false});
    if (!WriteAnchorIfChanged(area, *rec, root, next)) {
      failed = true;
      break;
    }
  }
  if (!failed) {
    SyncAll(area);
    failed = ErrorCode() != 0;
  }
  if (failed) {
    // The anchors written back carry the count without the record the engine takes back.
    const std::uint32_t count = area.dbf.recordCount;
    area.dbf.recordCount = record - 1;
    UndoKeyChanges(area, added, "[AppendNewKey]");
    area.dbf.recordCount = count;
  }
}

// Either every open index holds the record's new key in place of its old one or, after a
// failure (recorded), every index holds the old keys as before. The old keys are the ones
// StoreCurrentKeys took from the stored image; only an index whose key changes is positioned
// on the record's entry (a search), the others are left alone.
void UpdateKeys(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  if (!RefreshAnchors(area)) return;
  const TDbfHandle& h = area.dbf;
  const std::uint32_t record = h.currentRecord;
  std::vector<KeyChange> changes;
  const auto fail = [&] { UndoKeyChanges(area, changes, "[CompareKeys]"); };
  for (int i = 1; i <= kOrderSlots; ++i) {
    IndRec* rec = st->order[i];
    if (rec == nullptr) continue;
    std::string key;
    if (!BuildKey(area, *rec, " [CompareKeys]", &key)) return fail();
    NdxTree& t = *rec->tree;
    if (key == rec->currentKey) {
      // The key is unchanged: nothing is written. A position on another entry is dropped;
      // the next move finds the record's entry again.
      if (!t.hasEntry() || t.record() != record) {
        t.Reset();
        t.setBof(false);
        t.setEof(false);
      }
      continue;
    }
    if (!SyncOneOnKey(area, *rec, rec->currentKey, "[SyncIndex]")) return fail();
    const bool unique = rec->file->header().unique != 0;
    const bool onRecord = t.hasEntry() && t.record() == record;
    if (!onRecord && !unique) {
      SetError(254, "Record number " + std::to_string(record) + " not found in index. " +
                        rec->name + " [CompareKeys]");
      return fail();
    }
    const auto entry = t.key();
    if (onRecord && std::memcmp(entry.data(), key.data(), key.size()) == 0) {
      rec->currentKey = key;
      continue;  // the key is unchanged: nothing is written
    }
    const std::uint32_t root = rec->file->header().rootBlock;
    const std::uint32_t next = rec->file->header().nextFreeBlock;
    KeyChange& change = changes.emplace_back();
    change.rec = rec;
    change.newKey = key;
    if (onRecord) {
      change.oldKey.assign(entry.begin(), entry.end());
      change.oldEntry = Entry::kPresent;
    }
    if (onRecord && h.recordCount == 1) {
      const IndexStatus s = t.OverwriteCurrentKey(rec->Bytes(key));
      // Even a failed overwrite may have written the leaf: it is put back all the same.
      change.overwritten = true;
      if (!Report(s)) return fail();
      rec->currentKey = key;
      continue;
    }
    if (onRecord) {
      const IndexStatus s = t.Remove(rec->Bytes(change.oldKey), record, PositionTrusted(area));
      if (!s.ok()) {
        change.oldEntry = Entry::kUnknown;
        SetError(s.code, s.message + " [CompareKeys]");
        return fail();
      }
      change.oldEntry = Entry::kAbsent;
    }
    bool inserted = false;
    const IndexStatus s = t.Insert(rec->Bytes(key), record, unique, &inserted);
    if (!s.ok()) {
      change.newEntry = Entry::kUnknown;
      SetError(s.code, s.message + " [CompareKeys]");
      return fail();
    }
    change.newEntry = inserted ? Entry::kPresent : Entry::kAbsent;
    if (!WriteAnchorIfChanged(area, *rec, root, next)) return fail();
    rec->currentKey = key;
    if (!SyncOne(area, *rec, "[SyncIndex]")) return fail();
  }
}

}  // namespace payquill::index
