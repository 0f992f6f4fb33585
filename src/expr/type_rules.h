// The type rules of the expression language: binary operator precedence, the operand types
// each operator accepts with the operation code and result type they select, and each
// function's argument counts and types.
#pragma once

#include <array>
#include <string_view>

namespace payquill::expr {

// Binary operator precedence, lowest 1 (.OR.) to highest 8 (**); 0 = not a binary operator.
// Every binary operator is left-associative; the prefix operators bind tighter than all.
int Precedence(int token);

// The operator's name in type-mismatch messages ("** or ^" for the power operator).
std::string_view OperatorName(int token);

// The row of a binary operator for the operand type tags; nullptr when none accepts them.
struct BinaryRow {
  int token, left, right, op, result;
};
const BinaryRow* FindBinaryRow(int token, int left, int right);

// A function's argument counts and types. `args` lists the types in order; MAX and MIN are
// checked separately (N,N -> N or D,D -> D) and have no `result`.
struct Signature {
  int token;
  int minArgs, maxArgs;
  std::array<int, 4> args;
  int result;
};
// nullptr for tokens that are not functions.
const Signature* FindSignature(int token);

}  // namespace payquill::expr
