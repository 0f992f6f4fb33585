#include "expr/expr_module.h"

#include "expr/engine_work_areas.h"
#include "expr/module_state.h"

namespace payquill::expr {

ModuleState& State() {
  static ModuleState state;
  return state;
}

void SetWorkAreaAccess(const WorkAreaAccess* access) { State().areas = access; }

const WorkAreaAccess& Areas() {
  const WorkAreaAccess* areas = State().areas;
  return areas != nullptr ? *areas : EngineWorkAreas();
}

void StartExprModule() {
  // Registration with the engine's parser hooks is bound once the hook table exists.
}

}  // namespace payquill::expr
