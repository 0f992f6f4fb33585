// Internal access to a compiled expression's parts for the compiler and the evaluator.
// Not for use outside src/expr.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace payquill {

// Opens the private parts of a compiled expression to the compiler and the evaluator, as the
// friend TExprRec names. The field accessors return references, so callers fill or replace a part
// in place, while the overflow text comes as a plain pointer.
class ExprAccess {
 public:
  // The private constructor rules out std::make_unique, so the record is created here and handed
  // to its owner at once.
  static ExprPtr New() { return ExprPtr(new TExprRec()); }
  static std::string& source(TExprRec& e) { return e.source_; }
  static char& resultType(TExprRec& e) { return e.resultType_; }
  static std::uint16_t& resultWidth(TExprRec& e) { return e.resultWidth_; }
  static std::uint8_t& resultDecimals(TExprRec& e) { return e.resultDecimals_; }
  static const void*& resultLocation(TExprRec& e) { return e.resultLocation_; }
  static std::vector<std::string>& constants(TExprRec& e) { return e.constants_; }
  static std::vector<expr::CodeNode>& code(TExprRec& e) { return e.code_; }
  static std::vector<expr::WorkEntry>& workStack(TExprRec& e) { return e.workStack_; }
  static std::uint16_t& poolSize(TExprRec& e) { return e.poolSize_; }
  static std::unique_ptr<char[]>& pool(TExprRec& e) { return e.pool_; }
  static char* overflowText(TExprRec& e) { return e.overflowText_; }
};

}  // namespace payquill
