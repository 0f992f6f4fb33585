// The dBASE expression language: compiled expressions, the compiler and the evaluator.
//
//   auto key = AssignExpr("UPPER(PLASTNAME)+DTOS(CHKDATE)");   // nullptr after an error
//   const char* text = ResultText(*key, Evaluate(key.get()));
//   FreeExpr(key);
//
// A compiled expression (TExprRec) is owned by whoever compiled it. It holds a postfix code
// list, a work stack and a string pool sized at compile time, so evaluating it allocates
// nothing. Its result lies at its result location after each evaluation: a double for N and
// D (D values are Julian day numbers, 0 = blank date), a 32-bit integer (1/0) for L, a
// NUL-terminated text at the start of the pool for C and M.
//
// Field names are resolved against the work areas reached through the installed
// WorkAreaAccess (work_area_access.h; expr_module.h installs the engine's own).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hooks.h"

namespace payquill {

namespace expr {

// One operation of the postfix code list.
struct CodeNode {
  std::int32_t op = 0;         // 0 push constant, -1 end, else an operation code (op_codes.h)
  std::int32_t argCount = 0;   // operands the operation pops
  std::int32_t constType = 0;  // for op 0: the constant's type tag (331..334)
  std::int32_t integer = 0;    // for op 0 of type L: the logical value or a field/area number
  double number = 0;           // for op 0 of type N or D
  const char* text = nullptr;  // for op 0 of type C: the literal's private copy
  std::uint16_t textLength = 0;
};

// One work-stack entry.
struct WorkEntry {
  double number = 0;         // N, D
  std::int32_t logical = 0;  // L
  std::int32_t type = 0;     // type tag
  char* text = nullptr;      // C, M: the text inside the pool
  std::uint16_t length = 0;  // C, M: its length
  std::uint16_t mark = 0;    // pool offset of the top before this entry was pushed
};

}  // namespace expr

// A compiled expression. Created only by AssignExpr and owned through ExprPtr (engine/hooks.h),
// whose deleter releases it through the parser hooks; FreeExpr releases it explicitly.
struct TExprRec {
 public:
  ~TExprRec();
  TExprRec(const TExprRec&) = delete;
  TExprRec& operator=(const TExprRec&) = delete;

  const std::string& source() const { return source_; }
  char resultType() const { return resultType_; }  // 'C', 'N', 'D', 'L' or 'M'
  std::uint16_t resultWidth() const { return resultWidth_; }
  std::uint8_t resultDecimals() const { return resultDecimals_; }
  std::uint16_t poolSize() const { return poolSize_; }
  // Where the value lies after an evaluation (see the file comment).
  const void* resultLocation() const { return resultLocation_; }
  const std::vector<expr::CodeNode>& code() const { return code_; }

 private:
  friend class ExprAccess;
  TExprRec();

  std::string source_;
  char resultType_ = 0;
  std::uint16_t resultWidth_ = 0;
  std::uint8_t resultDecimals_ = 0;
  const void* resultLocation_ = nullptr;
  std::vector<std::string> constants_;  // private copies of the string literals
  std::vector<expr::CodeNode> code_;
  std::vector<expr::WorkEntry> workStack_;  // sized to the deepest stack the code reaches
  std::uint16_t poolSize_ = 0;
  std::unique_ptr<char[]> pool_;  // poolSize_ + 1 bytes (never empty)
  char overflowText_[1] = {0};    // the text of a push that found the pool full
};

// Compiles `text` against the current work area (field names) and the open work areas
// (alias->field). On failure reports the error through SetError (code 351 for parse and type
// errors, 217 for resources) and returns nullptr. A leftover error code 350..363 is reset first.
ExprPtr AssignExpr(std::string_view text);

// Releases the expression and empties the pointer. An empty pointer, or one that holds no
// live compiled expression, is left alone.
void FreeExpr(ExprPtr& expr);

// Runs the expression against the current records and returns its result location; nullptr
// for a null expression. The value stays valid until the next evaluation or release.
const void* Evaluate(TExprRec* expr);

// The expression the index module's key builder evaluates (the engine's CurrentKeyExpr).
TExprRec* CurrentKeyExpr();
void SetCurrentKeyExpr(TExprRec* expr);
// Evaluate(CurrentKeyExpr()).
const void* EvaluateCurrent();

// The result as bytes, as the parser hooks hand it to the engine: C and M the text (without
// its terminator), N and D the 8-byte double, L the 32-bit integer (byte 0 is 1 or 0).
// Empty for a null location.
std::span<const std::uint8_t> ResultBytes(const TExprRec& expr, const void* location);

// Typed views of a result location returned by Evaluate.
inline const char* ResultText(const void* location) { return static_cast<const char*>(location); }
inline double ResultNumber(const void* location) { return *static_cast<const double*>(location); }
inline bool ResultLogical(const void* location) {
  return *static_cast<const std::int32_t*>(location) != 0;
}

}  // namespace payquill
