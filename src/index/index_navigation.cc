// Positioning the indexes of a work area: SyncIndex, SoftSyncIndex, first, last, next,
// prior and Find.
#include <algorithm>
#include <cstring>

#include "engine/error.h"
#include "engine/work_area.h"
#include "index/index_area.h"
#include "index/ndx_key.h"

namespace payquill::index {
namespace {

std::string Quote(const std::string& key) { return "\"" + key + "\""; }

// Makes the entry the controlling index stands on the current key and returns its record.
std::int32_t Took(IndRec& rec) {
  Settings().found = true;
  const auto k = rec.tree->key();
  rec.currentKey.assign(k.begin(), k.end());
  return static_cast<std::int32_t>(rec.tree->record());
}

// SoftSyncIndex: after other programs changed the indexes, puts the controlling index back
// on the current record.
bool SoftSync(TWorkArea& area, IndRec& rec) {
  TDbfHandle& h = area.dbf;
  RefreshRecordCount(area);
  if (h.currentRecord > h.recordCount || h.currentRecord < 1) {
    if (!Report(rec.tree->Last())) return false;
    if (h.recordCount > 0) {
      ClearRecord(area);
      h.currentRecord = h.recordCount + 1;
    }
    h.eof = true;
    rec.tree->setEof(true);
    return true;
  }
  return SyncOne(area, rec, "[SoftSyncIndex]");
}

// Before next and prior: re-read changed anchors and re-position; also when the index lost
// its position through a change of its own.
bool Resync(TWorkArea& area, IndRec& rec) {
  bool changed = false;
  if (!RefreshAnchors(area, &changed)) return false;
  if (changed || !rec.tree->positioned()) return SoftSync(area, rec);
  return true;
}

}  // namespace

bool SyncOne(TWorkArea& area, IndRec& rec, const char* tag) {
  TDbfHandle& h = area.dbf;
  NdxTree& t = *rec.tree;
  if (h.currentRecord < 1 || h.currentRecord > h.recordCount) {
    if (!Report(t.Last())) return false;
    t.setEof(true);
    return true;
  }
  std::string key;
  if (!BuildKey(area, rec, " [SyncIndex-0]", &key)) return false;
  return SyncOneOnKey(area, rec, key, tag);
}

bool SyncOneOnKey(TWorkArea& area, IndRec& rec, const std::string& key, const char* tag) {
  TDbfHandle& h = area.dbf;
  NdxTree& t = *rec.tree;
  if (t.hasEntry() && t.record() == h.currentRecord && PositionTrusted(area) &&
      CompareKeys(rec.file->keyKind(), t.key(), rec.Bytes(key), rec.keyLength()) == 0) {
    // Already on the record's entry (a record has one entry per index): where the search
    // would end, without it.
    t.setBof(false);
    t.setEof(false);
    t.setFound(true);
    rec.currentKey = key;
    return true;
  }
  if (!Report(t.Seek(rec.Bytes(key)))) return false;
  if (!t.found()) {
    SetError(212, "Key: " + Quote(key) + " not in index: " + rec.name + ". " +
                      (std::strcmp(tag, "[SoftSyncIndex]") == 0 ? std::string(tag)
                                                                : std::string("[SyncIndex-1]")) +
                      " Record: " + std::to_string(h.currentRecord));
    return false;
  }
  rec.currentKey = key;
  if (rec.file->header().unique != 0) return true;
  bool found = false;
  if (!Report(t.StepToRecord(rec.Bytes(key), h.currentRecord, &found))) return false;
  if (!found) {
    const char* which = std::strcmp(tag, "[SoftSyncIndex]") == 0 ? tag : "[SyncIndex-2]";
    SetError(212, "Record with key: " + Quote(key) + " not in index: " + rec.name + ". " + which);
    return false;
  }
  return true;
}

void SyncAll(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr) return;
  if (!RefreshAnchors(area)) return;
  for (int i = 1; i <= kOrderSlots; ++i) {
    if (st->order[i] != nullptr && !SyncOne(area, *st->order[i], "[SyncIndex]")) return;
  }
}

void SyncControlling(TWorkArea& area) {
  AreaState* st = StateOf(area);
  if (st == nullptr || st->order[1] == nullptr) return;
  if (st->semaphore && !PositionTrusted(area)) {
    // A shared index outside a bracket: the search would read the change counter and every
    // node on the path from the file, and what it found could be stale before it is used.
    // The position is found where it is needed instead: next and prior find it again from
    // the current record (SoftSyncIndex), a rewrite positions every index under its lock.
    NdxTree& t = *st->order[1]->tree;
    t.Reset();
    t.setBof(false);
    t.setEof(false);
    return;
  }
  if (!RefreshAnchors(area)) return;
  SyncOne(area, *st->order[1], "[SyncIndex]");
}

namespace {

// The first or last key of the controlling index; 0 when the index is empty.
std::int32_t FindEndRec(TWorkArea& area, bool last, const char* tag) {
  AreaState* st = StateOf(area);
  IndRec* rec = st ? st->controlling() : nullptr;
  if (rec == nullptr) {
    SetError(221, std::string("Index not open. ") + tag);
    return 0;
  }
  if (!RefreshAnchors(area)) return 0;
  if (!Report(last ? rec->tree->Last() : rec->tree->First())) return 0;
  if (!rec->tree->hasEntry()) {
    rec->tree->setBof(true);
    rec->tree->setEof(true);
    return 0;
  }
  return Took(*rec);
}

}  // namespace

std::int32_t FindFirstRec(TWorkArea& area) { return FindEndRec(area, false, "[_FindFirstRec]"); }

std::int32_t FindLastRec(TWorkArea& area) { return FindEndRec(area, true, "[_FindLastRec]"); }

std::int32_t FindNextRec(TWorkArea& area) {
  AreaState* st = StateOf(area);
  IndRec* rec = st ? st->controlling() : nullptr;
  if (rec == nullptr) return 0;
  if (area.dbf.recordCount == 0) {
    rec->tree->setBof(true);
    rec->tree->setEof(true);
    return 0;
  }
  if (!Resync(area, *rec)) return 0;
  NdxTree& t = *rec->tree;
  if (t.eof()) return static_cast<std::int32_t>(t.record());
  bool moved = false;
  if (!Report(t.Next(&moved))) return 0;
  if (!moved) return 0;
  return Took(*rec);
}

std::int32_t FindPriorRec(TWorkArea& area) {
  AreaState* st = StateOf(area);
  IndRec* rec = st ? st->controlling() : nullptr;
  if (rec == nullptr) return 0;
  if (area.dbf.recordCount == 0) {
    rec->tree->setBof(true);
    rec->tree->setEof(true);
    return 0;
  }
  if (!Resync(area, *rec)) return 0;
  bool moved = false;
  if (!Report(rec->tree->Prior(&moved))) return 0;
  if (!moved) return 0;
  return Took(*rec);
}

}  // namespace payquill::index

namespace payquill {

using namespace index;

namespace {

// Find's search for `key` (the search key of `text`) on the controlling index `rec`, and the
// read of the record it lands on. Inside a read bracket on a shared table.
void SeekAndRead(TWorkArea& area, IndRec& rec, const std::string& key, std::string_view text) {
  Settings().found = false;
  bool changed = false;
  if (!RefreshAnchors(area, &changed)) return;
  TDbfHandle& h = area.dbf;
  // The record count of a shared table matters here for an empty table, for a record the
  // index names beyond the count held, and for the position after the last record. Another
  // program's appends reach the index only with a move of the change counter.
  if (changed || h.recordCount == 0) RefreshRecordCount(area);
  NdxTree& t = *rec.tree;
  const auto atEnd = [&] {
    RefreshRecordCount(area);
    if (h.recordCount > 0) {
      ClearRecord(area);
      h.currentRecord = h.recordCount + 1;
    }
    h.eof = true;
    t.setEof(true);
    Settings().found = false;
  };
  if (h.recordCount == 0) {
    atEnd();
    return;
  }
  if (!Report(t.Seek(rec.Bytes(key)))) return;
  if (t.eof()) {
    bool moved = false;
    if (!Report(t.Prior(&moved))) return;
  }
  while (true) {
    if (!t.hasEntry()) {
      atEnd();
      return;
    }
    if (t.record() > h.recordCount) RefreshRecordCount(area);
    if (!GoRecord(area, t.record())) return;
    if (Visible(area)) break;
    bool moved = false;
    if (!Report(t.Next(&moved))) return;
    if (!moved) {
      atEnd();
      return;
    }
  }
  std::size_t compareLength = rec.keyLength();
  if (rec.character() && !rec.keyMaker && text.size() < compareLength) {
    compareLength = text.size();
  }
  const auto entry = t.key();
  const bool match = rec.character()
                         ? std::memcmp(entry.data(), key.data(), compareLength) == 0
                         : CompareKeys(KeyKind::kNumeric, entry, rec.Bytes(key), 8) == 0;
  if (!match || t.eof()) {
    atEnd();
    return;
  }
  t.setFound(true);
  Settings().found = true;
  rec.currentKey.assign(entry.begin(), entry.end());
  // The other indexes' keys are not built here: only a rewrite uses them, and it takes them
  // from the stored image under its lock.
}

}  // namespace

bool Found() { return Settings().found; }

void Find(std::string_view text) {
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    SetError(215, "No database in use [Find]");
    return;
  }
  AreaState* st = StateOf(*area);
  if (st != nullptr && st->naturalOrder && st->controlling() != nullptr) {
    SetError(254, "Cannot use Find() with index order 0 (natural order) [Find]");
    return;
  }
  IndRec* rec = st ? st->controlling() : nullptr;
  if (rec == nullptr) {
    SetError(221, "Index not open. while searching for " + std::string(text) + " in " +
                      area->dbf.fileName + " [Find]");
    return;
  }
  Settings().found = false;
  text = text.substr(0, 100);
  const std::string key = SearchKey(*rec, text);
  const auto search = [&] { SeekAndRead(*area, *rec, key, text); };
  if (st->semaphore == nullptr) {
    search();
    return;
  }
  // On a local file system the search runs first without counting itself as a reader; when
  // a writer may have changed what it read, it runs again in a counted bracket.
  if (ReadOptimistically(*area, search)) return;
  EnterReadBracket(*area);
  struct Leave {
    TWorkArea* area;
    ~Leave() { LeaveReadBracket(*area); }
  } leave{area};
  search();
}

}  // namespace payquill
