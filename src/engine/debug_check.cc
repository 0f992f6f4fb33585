/*
 * Turns a checker's list of problems into a stderr report and an abort.
 */
#include "engine/debug_check.h"

#include <cstdio>
#include <cstdlib>

namespace payquill {

void DebugCheck(std::string_view where, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  // The explicit length is needed because a string_view need not end in NUL.
  std::fprintf(stderr, "Broken invariant after %.*s:\n", static_cast<int>(where.size()),
               where.data());
  for (const std::string& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
  std::abort();
}

}  // namespace payquill
