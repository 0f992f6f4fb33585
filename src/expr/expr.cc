/*
 * Turns expression text into an owned, ready-to-run record and looks after its lifetime.
 * AssignExpr registers the parser hooks, compiles into a new record, then allocates the string
 * pool and fixes where the result will lie. Constructor and destructor keep a process-wide list of
 * live records, which FreeExpr consults before it lets one go. ResultBytes gives a finished result
 * the length that suits its type.
 */
#include "expr/expr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/error.h"
#include "expr/compiler.h"
#include "expr/expr_access.h"
#include "expr/expr_module.h"
#include "expr/module_state.h"
#include "expr/op_codes.h"

namespace payquill {

TExprRec::TExprRec() { expr::State().live.push_back(this); }

TExprRec::~TExprRec() {
  auto& state = expr::State();
  std::erase(state.live, this);
  // The current key expression is a plain pointer that owns nothing, so it is cleared here before
  // it can dangle.
  if (state.currentKeyExpr == this) state.currentKeyExpr = nullptr;
}

ExprPtr AssignExpr(std::string_view text) {
  // The owning pointer releases through the parser hooks: make sure they are ours.
  expr::StartExprModule();
  if (ErrorCode() >= 350 && ErrorCode() <= 363) SetErrorCode(0);
  ExprPtr out;
  try {
    out = ExprAccess::New();
  } catch (const std::bad_alloc&) {
    SetError(217, " [AssignExpr]");
    return nullptr;
  }
  expr::CompileError error;
  if (!expr::Compile(text, expr::Areas(), *out, error)) {
    out.reset();
    SetError(error.code, error.message);
    return nullptr;
  }
  try {
    // One byte more than the counted size, so that even an empty pool has a terminator.
    ExprAccess::pool(*out) = std::make_unique<char[]>(ExprAccess::poolSize(*out) + 1);
  } catch (const std::bad_alloc&) {
    out.reset();
    SetError(217, " [AssignExpr]");
    return nullptr;
  }
  // L, N and D results point into the vector itself, so the stack needs at least one entry and
  // must not be resized once the address is taken.
  auto& stack = ExprAccess::workStack(*out);
  switch (out->resultType()) {
    case 'C':
    case 'M':
      ExprAccess::resultLocation(*out) = ExprAccess::pool(*out).get();
      break;
    case 'L':
      ExprAccess::resultLocation(*out) = &stack[0].logical;
      break;
    default:
      ExprAccess::resultLocation(*out) = &stack[0].number;
      break;
  }
  return out;
}

void FreeExpr(ExprPtr& expr) {
  if (!expr) return;
  const auto& live = expr::State().live;
  // Compares addresses only, so nothing is read through a pointer that is not on the list.
  if (std::find(live.begin(), live.end(), expr.get()) == live.end()) return;
  expr.reset();
}

std::span<const std::uint8_t> ResultBytes(const TExprRec& expr, const void* location) {
  if (location == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(location);
  switch (expr.resultType()) {
    case 'C':
    case 'M':
      return {bytes, std::strlen(static_cast<const char*>(location))};
    case 'L':
      return {bytes, sizeof(std::int32_t)};
    default:
      return {bytes, sizeof(double)};
  }
}

TExprRec* CurrentKeyExpr() { return expr::State().currentKeyExpr; }
void SetCurrentKeyExpr(TExprRec* expr) { expr::State().currentKeyExpr = expr; }
const void* EvaluateCurrent() { return Evaluate(CurrentKeyExpr()); }

}  // namespace payquill
