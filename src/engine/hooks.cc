/*
 * Gives access to the engine's hook tables by reference, so what a module registers is seen by
 * later callers.
 */
#include "engine/hooks.h"

#include "engine/engine.h"

namespace payquill {

void ExprDeleter::operator()(TExprRec* expr) const {
  // Looked up when the expression is destroyed, so the parser's hook must still be registered
  // then.
  auto& freeExpr = TheEngine().hooks.parser.freeExpr;
  if (expr != nullptr && freeExpr) freeExpr(expr);
}

MemoHooks& GetMemoHooks() { return TheEngine().hooks.memo; }
ParserHooks& GetParserHooks() { return TheEngine().hooks.parser; }
IndexHooks& GetIndexHooks() { return TheEngine().hooks.index; }
bool ParserLinked() { return TheEngine().hooks.parserLinked; }
void SetParserLinked(bool linked) { TheEngine().hooks.parserLinked = linked; }

}  // namespace payquill
