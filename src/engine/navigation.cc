/*
 * Moves the current work area through its table, taking record numbers from the index hooks when
 * there is a controlling index and counting up or down otherwise. GoTop, GoBottom and SKIP check
 * each number against 1..recordCount, read the record, convert it into the field buffer and only
 * then test its visibility, since that test looks at the converted buffer. The handle's
 * currentRecord, eof and bof carry the position from one call to the next. Forward SKIPs in
 * natural order are served from a block of records read ahead.
 */
#include "engine/navigation.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/hooks.h"
#include "engine/work_area.h"
#include "engine/work_area_check.h"

namespace payquill {
namespace {

IndexHooks& Index() { return TheEngine().hooks.index; }

bool Indexed(const TWorkArea& area) {
  return area.index && Index().hasControllingIndex && Index().hasControllingIndex();
}

// A missing condition, or no evaluator to run it, counts as true. Otherwise the first byte of the
// result decides, and an empty result is false.
bool Holds(TExprRec* expr) {
  if (expr == nullptr || !TheEngine().hooks.parser.evaluate) return true;
  const auto result = TheEngine().hooks.parser.evaluate(*expr);
  return !result.empty() && result[0] != 0;
}

bool Visible(const TWorkArea& area) {
  if (TheEngine().workAreas.hideDeleted && area.buffer[0] != 0) return false;
  return Holds(area.filterCondition.get());
}

// Reads record r and converts it; false after a read error (recorded).
bool Read(TWorkArea& area, std::int64_t r) {
  GetDbfRecord(area.dbf, r);
  // GetDbfRecord reports through the error code, so the code must be 0 before the call; the public
  // moves clear it at their start. A leftover code would make a good read look failed.
  if (ErrorCode() != 0) return false;
  DbfToBuffer(area);
  return true;
}

// The read-ahead holds record r and may still be used.
bool ReadAheadHolds(const TWorkArea& area, std::int64_t r) {
  if (area.readAheadCount == 0 || r < area.readAheadFirst ||
      r >= std::int64_t{area.readAheadFirst} + area.readAheadCount || r > area.dbf.recordCount) {
    return false;
  }
  // Nobody else can change an exclusive table, so its block does not age. On a shared table the
  // block serves only for kReadAheadMillis, which bounds how old the data can be.
  return area.exclusive || TheEngine().env().TickCount() - area.readAheadTick < kReadAheadMillis;
}

// Reads records r, r + 1, ... (up to kReadAheadBytes) with one read; false when that is
// not worth it or fails (the caller then reads the one record the ordinary way, which
// records any error).
bool FillReadAhead(TWorkArea& area, std::int64_t r) {
  TDbfHandle& h = area.dbf;
  // Marks the block empty before its bytes are overwritten, so a failed fill is not mistaken for
  // usable records.
  area.readAheadCount = 0;
  const std::size_t len = h.recordLength;
  // As many records as fit, but none past the end: if 40 fit and the table has 100, starting at
  // record 90 gives min(40, 100 - 90 + 1) = 11. A record longer than the block gives 1, which is
  // left to the ordinary read.
  const std::int64_t n = std::min<std::int64_t>(std::max<std::size_t>(kReadAheadBytes / len, 1),
                                                std::int64_t{h.recordCount} - r + 1);
  if (n < 2 || !h.IsOpen()) return false;
  // Appended records still held back must be in the file before it is read, or the block would
  // miss them.
  if (!EndAppendRun(h)) return false;
  area.readAhead.resize(static_cast<std::size_t>(n) * len);
  const platform::IoResult res =
      h.file->ReadAt(h.RecordOffset(static_cast<std::uint32_t>(r)), area.readAhead);
  if (res.error != 0 || res.count < area.readAhead.size()) return false;
  area.readAheadFirst = static_cast<std::uint32_t>(r);
  area.readAheadCount = static_cast<std::uint32_t>(n);
  area.readAheadTick = TheEngine().env().TickCount();
  return true;
}

// Read for forward moves: served from the read-ahead when it holds the record.
bool ReadForward(TWorkArea& area, std::int64_t r) {
  if (!ReadAheadHolds(area, r) && !FillReadAhead(area, r)) return Read(area, r);
  TDbfHandle& h = area.dbf;
  const std::size_t len = h.recordLength;
  // With a block starting at record 101 and 20-byte records, record 103 begins at byte 40.
  const auto from =
      area.readAhead.begin() + static_cast<std::ptrdiff_t>((r - area.readAheadFirst) * len);
  std::copy(from, from + static_cast<std::ptrdiff_t>(len), h.record.begin());
  // Byte 0 is the deletion mark and is not encoded, so decoding starts at byte 1. This path does
  // not go through GetDbfRecord and therefore sets the flags and the position itself.
  if (h.decode) h.decode(std::span(h.record).subspan(1));
  h.eof = h.bof = false;
  h.currentRecord = static_cast<std::uint32_t>(r);
  DbfToBuffer(area);
  return true;
}

// The end position is one past the last record, 11 in a table of 10. SKIP and dEOF recognise the
// end by that as well as by the flag.
void AtEnd(TWorkArea& area, bool bofToo) {
  ClearRecord(area);
  area.dbf.currentRecord = area.dbf.recordCount + 1;
  area.dbf.eof = true;
  area.dbf.bof = bofToo;
}

std::string Quoted(const TWorkArea& area) { return "\"" + area.dbf.fileName + "\""; }

}  // namespace

void GoTop() {
  const WorkAreaDebugCheck check("GoTop");
  SetErrorCode(0);
  TWorkArea* area = InUse("GoTop");
  if (area == nullptr) return;
  RefreshRecordCount(*area);
  if (area->dbf.recordCount == 0) return;
  const bool indexed = Indexed(*area);
  std::int64_t r = indexed ? Index().first() : 1;
  while (true) {
    // A number outside 1..recordCount ends the search. Counting reaches one after the last record,
    // and an index hook signals its end with one.
    if (r < 1 || r > area->dbf.recordCount) {
      AtEnd(*area, false);
      return;
    }
    if (!Read(*area, r)) return;
    if (Visible(*area)) break;
    r = indexed ? Index().next() : r + 1;
  }
  area->dbf.bof = area->dbf.eof = false;
}

void GoBottom() {
  const WorkAreaDebugCheck check("GoBottom");
  SetErrorCode(0);
  TWorkArea* area = InUse("GoBottom");
  if (area == nullptr) return;
  RefreshRecordCount(*area);
  if (area->dbf.recordCount == 0) return;
  const bool indexed = Indexed(*area);
  // The search runs downwards, so in natural order it ends at 0 when no record is visible.
  std::int64_t r = indexed ? Index().last() : area->dbf.recordCount;
  while (true) {
    if (r < 1 || r > area->dbf.recordCount) {
      AtEnd(*area, true);
      return;
    }
    if (!Read(*area, r)) return;
    if (Visible(*area)) break;
    r = indexed ? Index().prior() : r - 1;
  }
  area->dbf.bof = area->dbf.eof = false;
}

void SKIP(std::int64_t n) {
  const WorkAreaDebugCheck check("SKIP");
  SetErrorCode(0);
  TWorkArea* area = InUse("SKIP()");
  if (area == nullptr) return;
  TDbfHandle& h = area->dbf;
  if (n == 0) {
    if (h.recordCount > 0 && !h.eof && h.currentRecord >= 1 && h.currentRecord <= h.recordCount) {
      Read(*area, h.currentRecord);
    } else {
      ClearRecord(*area);
    }
    return;
  }
  // An empty table is let through, as it gets a count refresh and its own message below.
  if (n > 0 && (h.eof || h.currentRecord > h.recordCount) && h.recordCount > 0) {
    SetError(212, "Database " + Quoted(*area) + " is past EOF. [SKIP]");
    return;
  }
  // The count held may be out of date: another program may have added the first records since.
  if (h.recordCount == 0) {
    RefreshRecordCount(*area);
    if (h.recordCount == 0) {
      h.eof = h.bof = true;
      SetError(212, "Database " + Quoted(*area) + " is empty. [SKIP]");
      return;
    }
  }
  // Going back from the beginning is a quiet no-op, whereas going forward from the end is an
  // error.
  if (h.bof && n < 0) return;
  h.bof = h.eof = false;
  const bool indexed = Indexed(*area);
  std::int64_t count = 0;
  if (n > 0) {
    // Only visible records count. SKIP(2) from record 5 with record 6 hidden reads 6, 7 and 8 and
    // stops on 8.
    while (count < n) {
      std::int64_t r;
      if (indexed) {
        r = Index().next();
      } else {
        r = std::int64_t{h.currentRecord} + 1;
        // The count is refreshed only on running past it, so records added by others are found
        // without a refresh at each step.
        if (r > h.recordCount) RefreshRecordCount(*area);
      }
      if (r < 1 || r > h.recordCount) {
        AtEnd(*area, false);
        return;
      }
      if (!(indexed ? Read(*area, r) : ReadForward(*area, r))) return;
      if (Visible(*area)) ++count;
      // Tested on hidden records too. The record that fails stays current and in the buffer, with
      // only the end flag raised.
      if (!Holds(area->whileCondition.get())) {
        h.eof = true;
        return;
      }
    }
    return;
  }
  std::int64_t remembered = 0;
  while (count > n) {
    // Remembers the last visible record before each step back, to return to it if the while
    // condition fails. From record 8, a failure at 7 reads 8 again and raises the beginning flag.
    if (Visible(*area)) remembered = h.currentRecord;
    // From the end position this lands on the last record: 11 - 1 = 10 in a table of 10.
    const std::int64_t r = indexed ? Index().prior() : std::int64_t{h.currentRecord} - 1;
    if (r < 1 || r > h.recordCount) {
      // GoTop clears the beginning flag when it finds a record, so the flag is raised after it.
      GoTop();
      h.bof = true;
      return;
    }
    if (!Read(*area, r)) return;
    if (Visible(*area)) --count;
    if (!Holds(area->whileCondition.get())) {
      if (remembered == 0 || remembered > h.recordCount) {
        AtEnd(*area, false);
      } else {
        Read(*area, remembered);
      }
      h.bof = true;
      return;
    }
  }
}

void GO(std::int64_t r) {
  const WorkAreaDebugCheck check("GO");
  SetErrorCode(0);
  TWorkArea* area = InUse("GO()");
  if (area == nullptr) return;
  TDbfHandle& h = area->dbf;
  if (r > h.recordCount) RefreshRecordCount(*area);
  if (h.recordCount > 0 && r >= 1 && r <= h.recordCount) {
    h.bof = h.eof = false;
    if (!Read(*area, r)) return;
    // Only the controlling index orders navigation; the others are positioned when a
    // rewrite needs them.
    if (area->index) {
      if (Index().synchroniseControlling) {
        Index().synchroniseControlling();
      } else if (Index().synchronise) {
        Index().synchronise();
      }
    }
    return;
  }
  AtEnd(*area, h.recordCount == 0);
  SetError(212,
           "Invalid record number = " + std::to_string(r) + " Database " + Quoted(*area) + " [GO]");
}

bool dEOF() {
  TWorkArea* area = InUse("dEOF");
  if (area == nullptr) return true;
  // With a controlling index the index module answers, and the flag in the handle is not
  // consulted.
  if (Indexed(*area) && Index().eof) return Index().eof();
  // Other programs only ever add records to a table this program has open (a pack needs it
  // exclusively), so a current record within the count held is within the file's count too:
  // the count is refreshed only when the position is beyond it.
  if (area->dbf.currentRecord > area->dbf.recordCount) RefreshRecordCount(*area);
  // The flag is only raised here, not lowered, so an end set by a false while condition on a valid
  // record stays in force.
  if (area->dbf.currentRecord > area->dbf.recordCount) area->dbf.eof = true;
  return area->dbf.eof;
}

bool dBOF() {
  TWorkArea* area = InUse("dBOF");
  if (area == nullptr) return true;
  if (Indexed(*area) && Index().bof) return Index().bof();
  return area->dbf.bof;
}

void Set_While_To(std::string_view text) {
  SetErrorCode(0);
  TWorkArea* area = InUse("Set_While_To");
  if (area == nullptr) return;
  if (!ParserLinked()) {
    SetError(220, "VIDivivu unit not linked in. [Set_While_To]");
    return;
  }
  area->whileCondition.reset();
  // A backward SKIP returns at once while this flag is on, so one left by the old condition would
  // block moves under the new one.
  area->dbf.bof = false;
  if (area->dbf.currentRecord > area->dbf.recordCount) area->dbf.eof = true;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && TheEngine().hooks.parser.assignExpr) {
    area->whileCondition = TheEngine().hooks.parser.assignExpr(text);
  }
}

bool IsWhileOn() {
  const TWorkArea* area = InUse("IsWhileOn");
  return area != nullptr && area->whileCondition != nullptr;
}

bool WhileHolds() {
  const TWorkArea* area = CurrentArea();
  return area == nullptr || Holds(area->whileCondition.get());
}

}  // namespace payquill
