// Shared pieces of the memo tests.
#pragma once

#include <ostream>

#include "memo/memo_text.h"

namespace payquill {

inline void PrintTo(const MemoLine& line, std::ostream* os) {
  *os << '"' << line.text << '"'
      << (line.end == LineEnd::kHard   ? "/hard"
          : line.end == LineEnd::kSoft ? "/soft"
                                       : "/none");
}

}  // namespace payquill
