// The index module's routines as the table component reaches them.
//
// The table component opens and builds index files only through this table. Each entry acts
// on the engine's current work area and records its failures through the engine's error
// state, like the index module's routines it stands for (SetIndexTo, CloseIndexes,
// IndexRecordCount, MakeIndex, Index_On). An empty entry means the index module is not
// linked: the operation that needs it records code 220 "Index unit not linked in.
// [<operation>]" instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace payquill {

// Yields the current record's key text for an index built with a key-maker function.
using TKeyMaker = std::function<std::string()>;

struct TIndexRoutines {
  // Opens one index file into order slot `order` (1..16).
  std::function<void(std::string_view name, int order)> setIndexTo;
  // The same for an index built with a key-maker function.
  std::function<void(std::string_view name, const TKeyMaker& keyMaker, int order)>
      setIndexToKeyMaker;
  // Closes every index, then opens the blank-separated names into slots 1, 2, ...
  std::function<void(std::string_view names)> setIndexToList;
  // Closes every index of the current work area.
  std::function<void()> closeIndexes;
  // The record count kept in an index file's header (-1 when it is not valid).
  std::function<std::int32_t(std::string_view name)> indexRecordCount;
  // Builds (or rebuilds) an index file for a key expression without opening it.
  std::function<void(std::string_view keyExpression, std::string_view name)> makeIndex;
  // Builds an index file and opens it (Index_On), by key expression or key-maker.
  std::function<void(std::string_view keyExpression, std::string_view name)> indexOn;
  std::function<void(const TKeyMaker& keyMaker, std::string_view name)> indexOnKeyMaker;
};

// The routines the table components use (empty until the index module is installed).
TIndexRoutines& IndexRoutines();

// Starts the index module (IndexInit) and points every routine at it.
void InstallIndexRoutines();

// Records code 220 "Index unit not linked in. [<operation>]"; returns false.
bool ReportIndexUnitMissing(std::string_view operation);

// True when `routine` is there; otherwise ReportIndexUnitMissing(operation).
template <typename F>
bool IndexRoutineLinked(const F& routine, std::string_view operation) {
  return routine ? true : ReportIndexUnitMissing(operation);
}

}  // namespace payquill
