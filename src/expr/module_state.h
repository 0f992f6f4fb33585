// The expression module's engine-wide variables (internal to src/expr).
#pragma once

#include <vector>

#include "engine/engine.h"
#include "expr/work_area_access.h"

namespace payquill {
struct TExprRec;
}

namespace payquill::expr {

// Held in the engine's expression slot.
struct ExprModuleState final : ModuleGlobals {
  std::vector<const TExprRec*> live;      // every compiled expression not yet released
  TExprRec* currentKeyExpr = nullptr;     // CurrentKeyExpr
  const WorkAreaAccess* areas = nullptr;  // installed binding; nullptr = the engine's

  // The live list describes expressions that exist whatever the engine's start-up does, so
  // that each is still released exactly once; the work-area binding is an installation,
  // kept like the engine's Env.
  void Restart() override { currentKeyExpr = nullptr; }
};

inline ExprModuleState& State() { return ModuleGlobalsOf<ExprModuleState>(ModuleSlot::kExpr); }

}  // namespace payquill::expr
