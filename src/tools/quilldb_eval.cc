/*
 * Compiles one expression against a table and prints its value for each record. The engine modules
 * are started and the table opened before the text is compiled, because the expression is resolved
 * against the open table. Errors travel through the engine's shared error code, which the loop
 * reads after each move and each evaluation.
 */
#include "tools/quilldb_eval.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

#include "engine/date_text.h"
#include "engine/error.h"
#include "engine/navigation.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "expr/expr_module.h"
#include "memo/memo_module.h"
#include "platform/cp437.h"
#include "textutil/decimal_text.h"

namespace payquill::tools {
namespace {

// The result is untyped memory read as resultType() directs, so `at` must come from evaluating
// this same `e`.
std::string ValueText(const TExprRec& e, const void* at) {
  switch (e.resultType()) {
    case 'C':
    case 'M':
      return platform::Cp437ToUtf8(ResultText(at));
    case 'L':
      return ResultLogical(at) ? ".T." : ".F.";
    case 'D': {
      const double v = ResultNumber(at);
      // Clamped before the cast, since a double beyond the int32 range has no defined conversion:
      // 45.7 gives day 45, -3 gives 0.
      const std::int32_t day = v >= kLastDayNumber ? kLastDayNumber
                               : v <= 0            ? 0
                                                   : static_cast<std::int32_t>(v);
      return DayNumberToDateText(day);
    }
    default: {
      // Fixed decimals; magnitudes beyond what fixed notation shows sensibly in exponent form.
      // Whatever the process locale, the point is '.'.
      const double v = ResultNumber(at);
      // Infinities and NaN also go this way; 1.5e20 goes on to the exponent form and prints as
      // 1.5E+20.
      if (std::fabs(v) < 1e15 || !std::isfinite(v)) return ExactFixedText(v, e.resultDecimals());
      char buffer[64];  // as "%.15G"
      const auto r =
          std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
      std::string text(buffer, r.ptr);
      for (char& c : text) c = c == 'e' ? 'E' : c;
      return text;
    }
  }
}

}  // namespace

int EvalTable(const std::string& table, const std::string& text, std::ostream& out,
              std::ostream& err) {
  InitMemoModule();
  expr::StartExprModule();
  if (!UseFile(table, {})) {
    err << "quilldb: " << GetErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
    return 1;
  }
  // Typed in UTF-8; the table's texts, and so the expression's literals, are code page 437.
  ExprPtr e = AssignExpr(platform::Utf8ToCp437(text));
  if (!e) {
    err << platform::Cp437ToUtf8(GetErrorMsg()) << "\n";
    USE("");
    return 1;
  }
  int rc = 0;
  const std::int64_t count = RecCount();
  std::string line;
  for (std::int64_t r = 1; r <= count; ++r) {
    GO(r);
    if (ErrorCode() != 0) {
      err << "quilldb: " << GetErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
      rc = 1;
      break;
    }
    const void* at = Evaluate(e.get());
    if (ErrorCode() != 0) {
      err << "quilldb: record " << r << ": " << GetErrorMsg() << "\n";
      // Cleared so that the check after the next GO cannot take this error for its own and end the
      // loop; rc still remembers it.
      SetErrorCode(0);
      rc = 1;
    }
    line = std::to_string(r);
    line += '\t';
    line += ValueText(*e, at);
    line += '\n';
    out << line;
  }
  FreeExpr(e);
  USE("");
  return rc;
}

}  // namespace payquill::tools
