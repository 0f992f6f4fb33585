// Expression text from outside (index key expressions in index files, conditions): compiling
// and evaluating must not crash, read or write out of bounds or leak, whatever the text.
// The first input byte picks the date format, the century setting and the current work area;
// the rest is the expression, compiled against a small table (every field type, a memo, an
// alias) and evaluated on each of its records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/date_text.h"
#include "engine/error.h"
#include "expr/expr.h"
#include "expr/fake_work_areas.h"

using namespace payquill;
using namespace payquill::expr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetReportImmediately(false);
  SetDateFormat(data[0] % 9);
  SetCenturyOn((data[0] & 0x10) != 0);

  FakeWorkAreas areas;
  FakeTable& t = areas.Open(1, "CHECKS",
                            {{"NAME", 'C', 12},
                             {"AMOUNT", 'N', 10, 2},
                             {"COUNT", 'N', 4},
                             {"RATE", 'F', 6, 3},
                             {"WHEN", 'D', 8},
                             {"PAID", 'L', 1},
                             {"NOTES", 'M', 10},
                             {"LONG", 'C', 254}});
  t.Add({"Smith", "   -12.50", "  42", "1.5e3", "19980517", "T", "         3",
         std::string(254, 'x')});
  t.Add({"", "**********", "abcd", "", "20000230", "?", "        -1", ""}, true);
  t.Add({"\xFF\x01", "1e308", "9999", "-0.000", "99991231", "y", "      9999", "'\""});
  t.memos[3] = {std::string(300, 'm'), "", "tail"};
  areas.Open(2, "PAYEES", {{"NAME", 'C', 20}, {"WHEN", 'D', 8}}).Add({"ACME", "        "});
  areas.Select((data[0] & 0x20) ? 2 : 1);

  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ExprPtr e = AssignExpr(text);
  if (!e) {
    const std::uint16_t code = ErrorCode();
    if (code != 351 && code != 217) __builtin_trap();
    GetErrorMsg();
    SetErrorCode(0);
    return 0;
  }
  for (int r = 0; r <= 4; ++r) {  // 0 and 4 lie outside the table: blank values
    areas.table(1).recNo = r;
    const void* at = Evaluate(e.get());
    if (at != e->resultLocation()) __builtin_trap();
    const char type = e->resultType();
    if (type == 'C' || type == 'M') {
      const std::size_t n = std::strlen(static_cast<const char*>(at));
      if (n > 255 || n > e->poolSize()) __builtin_trap();
    } else if (type != 'N' && type != 'D' && type != 'L') {
      __builtin_trap();
    }
    SetErrorCode(0);
    GetErrorMsg();
  }
  return 0;
}
