// The expression compiler: parses the text (precedence climbing that accepts exactly the
// language of the LALR grammar, with the same precedence, associativity, type rules and
// messages), emits the postfix code list and computes result type, width, decimals and pool
// size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "expr/expr.h"
#include "expr/work_area_access.h"

namespace payquill::expr {

inline constexpr int kParserStackLimit = 150;
inline constexpr std::uint16_t kCodeParseError = 351;

struct CompileError {
  std::uint16_t code = 0;
  std::string message;  // the complete error text, tag included
};

// Fills `out` (fresh from ExprAccess::New) from `text`. Returns false with `error` set on
// failure; `out` is then partly filled and must be discarded. Does not allocate the pool.
bool Compile(std::string_view text, const WorkAreaAccess& areas, TExprRec& out,
             CompileError& error);

// "Error in expression : <message>\r\n<window>\r\n [AssignExpr]" with the text window around
// the lexer's read position (`consumed` characters).
std::string ParseErrorText(std::string_view message, std::string_view text, int consumed);

}  // namespace payquill::expr
