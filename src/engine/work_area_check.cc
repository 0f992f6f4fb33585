/*
 * Checks open work areas against the rules that the engine's other code relies on and describes
 * each breach in a line of text. CheckWorkArea examines one table, and CheckWorkAreas adds the
 * slot selection and gathers the results for every open slot. In debug builds a guard object
 * placed at the start of an operation runs the full check when the operation ends normally. The
 * checks only read state and repair nothing.
 */
#include "engine/work_area_check.h"

#include <exception>
#include <set>

#include "engine/debug_check.h"
#include "engine/engine.h"
#include "engine/field_buffer.h"

namespace payquill {

namespace {

std::string Where(const TWorkArea& area) {
  return "work area " + std::to_string(area.number) + " (" + area.dbf.fileName + "): ";
}

}  // namespace

std::vector<std::string> CheckWorkArea(const TWorkArea& area) {
  std::vector<std::string> problems;
  // Problems are collected without stopping at the first, so one broken rule does not hide
  // another.
  const auto fail = [&](const std::string& what) { problems.push_back(Where(area) + what); };
  const TDbfHandle& h = area.dbf;

  if (area.number < 1 || area.number > kWorkAreaSlots) {
    fail("slot number " + std::to_string(area.number) + " outside 1..35");
  } else if (TheEngine().workAreas.areas[static_cast<std::size_t>(area.number)].get() != &area) {
    fail("its slot holds another area");
  }

  // Worked out afresh from the fields, so a field list changed after opening shows up as a
  // difference.
  const std::vector<std::size_t> offsets = FieldSlotOffsets(h.fields);
  if (area.slotOffsets != offsets) fail("slot offsets differ from the fields' slots");
  if (area.buffer.size() != offsets.back()) {
    fail("field buffer of " + std::to_string(area.buffer.size()) + " bytes, the slots need " +
         std::to_string(offsets.back()));
  }
  // A failed ReopenCurrent leaves an area without an open file, so the image is compared only when
  // there is one.
  if (h.IsOpen() && h.record.size() != h.recordLength) {
    fail("record image of " + std::to_string(h.record.size()) + " bytes, record length " +
         std::to_string(h.recordLength));
  }

  // Another program's appends raise the count of a shared table without moving this one,
  // and a WHILE condition ends a forward move with eof on at a record; so the position is
  // checked only against what holds in every such case.
  if (h.currentRecord > h.recordCount + 1) {
    fail("current record " + std::to_string(h.currentRecord) + " beyond " +
         std::to_string(h.recordCount + 1));
  }
  if (h.currentRecord == 0 && !(h.eof && h.bof)) fail("record 0 without eof and bof");
  if (h.currentRecord == h.recordCount + 1 && !h.eof) {
    fail("at record " + std::to_string(h.currentRecord) + " past the last without eof");
  }

  // The state and the list must agree in both directions: locks are listed exactly when the state
  // is kRecordLocks.
  switch (area.lockState) {
    case LockState::kNone:
    case LockState::kAppendLock:
      if (!area.recordLocks.empty()) fail("record locks listed without the record-lock state");
      break;
    case LockState::kRecordLocks:
      if (area.recordLocks.empty()) fail("record-lock state with no record lock listed");
      break;
  }
  std::set<std::uint32_t> seen;
  for (const RecordLock& lock : area.recordLocks) {
    if (lock.record == 0 || lock.record > 0x7FFFFFFFu) {
      fail("record lock on record " + std::to_string(lock.record));
    }
    // insert reports false in `second` when the record was already in the set.
    if (!seen.insert(lock.record).second) {
      fail("record " + std::to_string(lock.record) + " listed twice as locked");
    }
  }
  // RefreshRecordCount skips the file size while this mark is on; left on after the lock is gone,
  // it would hide other programs' appends.
  if (area.countHeldUnderAppendLock && area.lockState != LockState::kAppendLock) {
    fail("count marked as held under the append lock without the append lock");
  }

  // A count of 0 means no read-ahead, which is all DropReadAhead sets, so leftover bytes are not
  // examined.
  if (area.readAheadCount > 0) {
    if (area.readAheadFirst < 1) fail("read-ahead from record 0");
    // Widened before multiplying so that the product is computed in std::size_t; 8 records of 100
    // bytes need a buffer of at least 800.
    if (std::size_t{area.readAheadCount} * h.recordLength > area.readAhead.size()) {
      fail("read-ahead of " + std::to_string(area.readAheadCount) + " records in a buffer of " +
           std::to_string(area.readAhead.size()) + " bytes");
    }
  }
  return problems;
}

std::vector<std::string> CheckWorkAreas() {
  const WorkAreaState& state = TheEngine().workAreas;
  std::vector<std::string> problems;
  if (state.current < 1 || state.current > kWorkAreaSlots) {
    problems.push_back("current work area " + std::to_string(state.current) + " outside 1..35");
  }
  for (const auto& area : state.areas) {
    if (!area) continue;
    std::vector<std::string> more = CheckWorkArea(*area);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  return problems;
}

// Release builds keep the guard empty: it sits on navigation's path.
WorkAreaDebugCheck::WorkAreaDebugCheck(const char* operation) : operation_(operation) {
  // Remembers how many exceptions are in flight now, for comparison in the destructor.
  if constexpr (kDebugChecks) exceptions_ = std::uncaught_exceptions();
}

WorkAreaDebugCheck::~WorkAreaDebugCheck() {
  if constexpr (kDebugChecks) {
    // A changed count means the scope is being left by an exception, perhaps with work half done,
    // so the check is skipped. Comparing counts also lets the guard work inside a destructor that
    // runs during unwinding.
    if (std::uncaught_exceptions() == exceptions_) DebugCheck(operation_, CheckWorkAreas());
  }
}

}  // namespace payquill
