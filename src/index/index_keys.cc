// Shared helpers of the index module: its settings, the per-area state, error reporting,
// key building, record access and anchor re-reads and writes.
#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/date_text.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "expr/text_functions.h"
#include "index/index_area.h"
#include "index/ndx_key.h"

namespace payquill::index {

// Null means either that no state was made yet or that area.index holds another type; callers take
// both as an area without index state.
AreaState* StateOf(TWorkArea& area) { return dynamic_cast<AreaState*>(area.index.get()); }

AreaState& EnsureState(TWorkArea& area) {
  if (AreaState* s = StateOf(area)) return *s;
  auto fresh = std::make_unique<AreaState>();
  AreaState& ref = *fresh;
  area.index = std::move(fresh);
  return ref;
}

bool IsShared(const TWorkArea& area) {
  return !area.exclusive && TheEngine().workAreas.networkLocking;
}

// True only says that this status was ok: an error recorded earlier stays recorded, so ErrorCode()
// can still be nonzero.
bool Report(const IndexStatus& status) {
  if (status.ok()) return true;
  SetError(status.code, status.message);
  return false;
}

void Raise(std::uint16_t code, const std::string& message) {
  SetError(code, message);
  // Recorded only (the table components' mode): these failures are raised all the same.
  if (!ReportImmediately() && !HasErrorHook()) {
    throw EKestrelError(ErrorText(code) + "\r\n" + message);
  }
}

// For a non-character key the zero bytes read as the double 0.0. StoreCurrentKeys uses this key
// when the table stands on no record.
std::string BlankKey(const IndRec& rec) {
  return std::string(rec.keyLength(), rec.character() ? ' ' : '\0');
}

// Writes *key only on success; on failure the error is recorded and *key keeps its old value.
bool BuildKey(TWorkArea& area, IndRec& rec, std::string_view tag, std::string* key,
              bool withPosition) {
  // `text` only views `made` or `numeric`, so both are declared out here to live until the final
  // assign.
  std::string made;  // a key-maker's text
  std::string_view text;
  char numeric[8];
  if (rec.keyMaker) {
    made = rec.keyMaker();
    // Soundex comes before descending here and in SearchKey; if the two differed, searches would
    // miss stored keys.
    if (rec.soundex) made = SoundexCode(std::string_view(made).substr(0, 255));
    if (rec.descending) made = DescendingKey(std::string_view(made).substr(0, 100));
    text = made;
  } else {
    SetCurrentKeyExpr(rec.expr.get());
    const void* location = EvaluateCurrent();
    if (location == nullptr) {
      // An error the evaluation recorded itself is kept; 254 is only the fallback.
      if (ErrorCode() == 0) SetError(254, "Key expression failed. " + rec.name + std::string(tag));
      return false;
    }
    const auto bytes = ResultBytes(*rec.expr, location);
    if (rec.resultType == 'C') {
      text = {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    } else {
      double value = 0;
      if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
      // The 8 bytes of the double, little-endian (as EncodeNumericKey).
      const auto bits = std::bit_cast<std::uint64_t>(value);
      // Shifting gives the same bytes on any host: 1.0 has the bits 0x3FF0000000000000, so
      // numeric[6] is 0xF0, numeric[7] is 0x3F and the rest are 0.
      for (int i = 0; i < 8; ++i) numeric[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
      text = {numeric, sizeof numeric};
    }
  }
  // A character key must fit exactly, with no padding as in SearchKey: 8 characters for a key
  // length of 10 give error 266.
  if (rec.character() && text.size() != rec.keyLength()) {
    char width[8];
    std::snprintf(width, sizeof width, "%3zu", rec.keyLength());
    std::string where(tag);
    if (withPosition) {
      where += "RecCount: " + std::to_string(area.dbf.recordCount) +
               " RecNo: " + std::to_string(area.dbf.currentRecord);
    }
    SetError(266,
             "Incorrect key length: Must be 1 to 100.\n\rExpected Length= " + std::string(width) +
                 "\n\rKey= [" + std::string(text) + "] " + rec.name + where);
    return false;
  }
  key->assign(text);
  // Matters for a key-maker's text, which is cut or zero-filled to 8 bytes; an expression's number
  // already has 8.
  if (!rec.character()) key->resize(8, '\0');
  return true;
}

std::string SearchKey(IndRec& rec, std::string_view text) {
  text = text.substr(0, 100);
  std::string key;
  if (rec.keyMaker) {
    key = std::string(text);
    if (rec.soundex) key = SoundexCode(key);
    if (rec.descending) key = DescendingKey(key);
  } else if (!rec.character()) {
    // Blanks are stripped at both ends, so " 42 " is parsed as "42" and an all-blank text as "".
    std::string trimmed(text);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    const std::size_t b = trimmed.find_first_not_of(' ');
    trimmed = b == std::string::npos ? "" : trimmed.substr(b);
    double value = 0;
    if (rec.resultType == 'D') {
      value = DateTextToDayNumber(trimmed);
    } else {
      value = expr::ParseDecimal(trimmed);
    }
    return EncodeNumericKey(value);
  } else {
    // The resize below also cuts a text longer than the key.
    key = std::string(text);
  }
  // A shorter text is padded with the smallest byte, so that it seeks the first key that
  // begins with it.
  key.resize(rec.keyLength(), '\0');
  return key;
}

bool GoRecord(TWorkArea& area, std::uint32_t r) {
  GetDbfRecord(area.dbf, r);
  if (ErrorCode() != 0) return false;
  DbfToBuffer(area);
  area.dbf.bof = area.dbf.eof = false;
  return true;
}

// A nonzero first buffer byte marks a deleted record. An empty filter result hides the record,
// while a filter without an evaluate hook is ignored.
bool Visible(TWorkArea& area) {
  if (HideDeleted() && !area.buffer.empty() && area.buffer[0] != 0) return false;
  if (area.filterCondition && TheEngine().hooks.parser.evaluate) {
    const auto result = TheEngine().hooks.parser.evaluate(*area.filterCondition);
    return !result.empty() && result[0] != 0;
  }
  return true;
}

// Without a semaphore the position always counts as current. SyncOneOnKey relies on this to skip
// its search.
bool PositionTrusted(TWorkArea& area) {
  AreaState* st = StateOf(area);
  return st == nullptr || !st->semaphore || st->semaphore->settled();
}

// One change signal covers the whole table, so every owned index is read again and loses its
// position; `changed` tells the caller to find it anew.
bool RefreshAnchors(TWorkArea& area, bool* changed) {
  if (changed) *changed = false;
  AreaState* st = StateOf(area);
  if (st == nullptr || !st->semaphore) return true;
  bool moved = false;
  if (!Report(st->semaphore->TakeChange(&moved))) return false;
  if (!moved) return true;
  for (auto& rec : st->owned) {
    if (!rec) continue;
    if (!Report(rec->file->ReadAnchor())) return false;
    rec->tree->Reset();
  }
  if (changed) *changed = true;
  return true;
}

// The count is taken from the area at the time of the call, so AppendNewKey lowers it before
// undoing: a failed append of record 101 writes 100.
bool WriteAnchor(TWorkArea& area, IndRec& rec) {
  const IndexStatus s =
      rec.file->WriteHeader(area.dbf.recordCount, std::string(FileNamePart(area.dbf.fileName)));
  if (!Report(s)) return false;
  if (TheEngine().files.flushEveryWrite && !Report(rec.file->Flush())) return false;
  rec.tree->setAnchorDirty(false);
  return true;
}

// `root` and `next` are the values from before the insert. An insert that moves neither leaves the
// header unwritten, including its record count.
bool WriteAnchorIfChanged(TWorkArea& area, IndRec& rec, std::uint32_t root, std::uint32_t next) {
  const NdxHeader& h = rec.file->header();
  if (h.rootBlock == root && h.nextFreeBlock == next) return true;
  return WriteAnchor(area, rec);
}

}  // namespace payquill::index
