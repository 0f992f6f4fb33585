// The invariants of an open work area (see work_area_state.h for the states they restate):
//   - the slot number is 1..35 and the slot holds this area;
//   - the field buffer has the size the field slots give, the slot offsets ascend and the
//     record image is one record long;
//   - position: the current record is 0..count+1; record 0 (an empty table when opened)
//     has eof and bof on, count+1 (past the last record) has eof on;
//   - locks: kNone and kAppendLock list no record locks, kRecordLocks lists at least one, no
//     record is listed twice, every listed record is 1..2^31; the count kept under the
//     append lock is marked only while the append lock is held;
//   - the read-ahead holds at most what its buffer holds, from record 1 or later.
#pragma once

#include <string>
#include <vector>

#include "engine/work_area_state.h"

namespace payquill {

std::vector<std::string> CheckWorkArea(const TWorkArea& area);
// Every open slot, and the current slot number (1..35).
std::vector<std::string> CheckWorkAreas();

// Runs CheckWorkAreas through DebugCheck when the operation it guards returns (debug builds
// only; not while an exception leaves the operation).
class WorkAreaDebugCheck {
 public:
  explicit WorkAreaDebugCheck(const char* operation);
  ~WorkAreaDebugCheck();
  WorkAreaDebugCheck(const WorkAreaDebugCheck&) = delete;
  WorkAreaDebugCheck& operator=(const WorkAreaDebugCheck&) = delete;

 private:
  const char* operation_;
  int exceptions_ = 0;
};

}  // namespace payquill
