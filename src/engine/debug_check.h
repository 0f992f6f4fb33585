// Invariant checkers and the debug-build hook that runs them.
//
// The checkers (CheckWorkArea, TKsDataSet::CheckInvariants, IndexSemaphore::CheckInvariants,
// CheckTree …) exist in every build and return the broken invariants in words, empty when
// all hold; tests call them after each step of a scenario. In builds without NDEBUG the
// components also run their own checker at the end of the operations named beside it and
// stop the process on a broken invariant (DebugCheck), so every test of the Debug build
// (the sanitizer run) exercises them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace payquill {

#ifdef NDEBUG
inline constexpr bool kDebugChecks = false;
#else
inline constexpr bool kDebugChecks = true;
#endif

// Writes `where` and every problem to stderr and aborts when `problems` is not empty.
void DebugCheck(std::string_view where, const std::vector<std::string>& problems);

}  // namespace payquill
