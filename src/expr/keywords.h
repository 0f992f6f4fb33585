// The keyword table of the expression language: function names with their accepted
// abbreviations, the dotted keywords, and the string-pool bytes each function name adds.
#pragma once

#include <string_view>

namespace payquill::expr {

struct Keyword {
  int token;      // function token (257..320) or a dotted keyword token (337..341)
  int poolBytes;  // bytes the word adds to the string pool
};

// Looks an upper-case word up by exact spelling; nullptr when it is no keyword.
const Keyword* FindKeyword(std::string_view word);

// The full name of a function token ("SUBSTR" for 313); "" for other tokens.
std::string_view FunctionName(int token);

}  // namespace payquill::expr
