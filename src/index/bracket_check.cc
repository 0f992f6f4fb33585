// The at-rest check of the index brackets over every work area.
#include "engine/engine.h"
#include "index/index_area.h"
#include "index/index_module.h"

namespace payquill {

std::vector<std::string> CheckIndexBrackets() {
  std::vector<std::string> problems;
  for (const auto& area : TheEngine().workAreas.areas) {
    if (!area) continue;
    const index::AreaState* st = index::StateOf(*area);
    if (st == nullptr || !st->semaphore) continue;
    std::vector<std::string> more = st->semaphore->CheckInvariants(/*atRest=*/true);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  return problems;
}

}  // namespace payquill
