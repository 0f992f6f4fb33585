// The index module behind the table component's routine table: each entry forwards to the
// index module's routine of the same meaning. Failures are recorded in the engine's error
// state; the index module also raises EKestrelError for some of them when the engine only
// records errors, and those reach the caller unchanged.
#include "index/index_build.h"
#include "index/index_module.h"
#include "table/index_routines.h"

namespace payquill {

void InstallIndexRoutines() {
  IndexInit();
  TIndexRoutines& r = IndexRoutines();
  r.setIndexTo = [](std::string_view name, int order) { SetIndexTo(name, order); };
  r.setIndexToKeyMaker = [](std::string_view name, const TKeyMaker& keyMaker, int order) {
    SetIndexTo(name, KeyMaker(keyMaker), order);
  };
  r.setIndexToList = [](std::string_view names) { SetIndexTo(names); };
  r.closeIndexes = [] { CloseIndexes(); };
  r.indexRecordCount = [](std::string_view name) { return IndexRecordCount(name); };
  r.makeIndex = [](std::string_view keyExpression, std::string_view name) {
    MakeIndex(keyExpression, name);
  };
  r.indexOn = [](std::string_view keyExpression, std::string_view name) {
    Index_On(keyExpression, name);
  };
  r.indexOnKeyMaker = [](const TKeyMaker& keyMaker, std::string_view name) {
    Index_On(KeyMaker(keyMaker), name);
  };
}

}  // namespace payquill
