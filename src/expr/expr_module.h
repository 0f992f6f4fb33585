// The expression module's engine-wide state and its registration with the engine.
//
// State (one per process, like the engine's): the list of live compiled expressions (FreeExpr
// releases only those), the expression the index module evaluates (CurrentKeyExpr), and the
// work-area binding the compiler and evaluator use.
#pragma once

#include "expr/work_area_access.h"

namespace payquill::expr {

// Installs the work areas the compiler and evaluator see; nullptr restores the engine's own
// work areas. REQUIRES: `access` outlives its installation.
void SetWorkAreaAccess(const WorkAreaAccess* access);
const WorkAreaAccess& Areas();

// Fills the engine's parser hooks and sets its ParserLinked flag. Idempotent.
void StartExprModule();

}  // namespace payquill::expr
