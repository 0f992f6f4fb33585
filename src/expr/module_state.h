// The expression module's engine-wide variables (internal to src/expr).
#pragma once

#include <vector>

#include "expr/work_area_access.h"

namespace payquill {
struct TExprRec;
}

namespace payquill::expr {

struct ExprModuleState {
  std::vector<const TExprRec*> live;      // every compiled expression not yet released
  TExprRec* currentKeyExpr = nullptr;     // CurrentKeyExpr
  const WorkAreaAccess* areas = nullptr;  // installed binding; nullptr = the engine's
};

ExprModuleState& State();

}  // namespace payquill::expr
