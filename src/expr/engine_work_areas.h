// The production binding of WorkAreaAccess: the engine's work areas.
#pragma once

#include "expr/work_area_access.h"

namespace payquill::expr {

const WorkAreaAccess& EngineWorkAreas();

}  // namespace payquill::expr
