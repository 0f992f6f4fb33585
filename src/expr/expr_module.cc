/*
 * Binds the expression module to the engine through shared process state. Areas picks the
 * installed work areas or else the engine's own, and StartExprModule fills the parser hooks with
 * wrappers, so that expressions can be compiled, evaluated and released through them.
 */
#include "expr/expr_module.h"

#include <algorithm>

#include "engine/hooks.h"
#include "expr/engine_work_areas.h"
#include "expr/expr.h"
#include "expr/module_state.h"

namespace payquill::expr {

void SetWorkAreaAccess(const WorkAreaAccess* access) { State().areas = access; }

const WorkAreaAccess& Areas() {
  const WorkAreaAccess* areas = State().areas;
  return areas != nullptr ? *areas : EngineWorkAreas();
}

void StartExprModule() {
  ParserHooks& hooks = GetParserHooks();
  // Both tests must hold: a raised flag without a release hook still leads to a full registration.
  if (ParserLinked() && hooks.freeExpr) return;
  hooks.assignExpr = [](std::string_view text) { return AssignExpr(text); };
  hooks.freeExpr = [](TExprRec* expr) {
    // Only expressions of the engine-wide list are released.
    const auto& live = State().live;
    if (std::find(live.begin(), live.end(), expr) != live.end()) delete expr;
  };
  hooks.evaluate = [](TExprRec& expr) { return ResultBytes(expr, Evaluate(&expr)); };
  hooks.evaluateCurrent = []() -> std::span<const std::uint8_t> {
    TExprRec* expr = CurrentKeyExpr();
    if (expr == nullptr) return {};
    return ResultBytes(*expr, Evaluate(expr));
  };
  SetParserLinked(true);
}

}  // namespace payquill::expr
