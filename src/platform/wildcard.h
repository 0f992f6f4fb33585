// File-name patterns with * (any run of characters) and ? (any one character).
#pragma once

#include <string_view>

namespace payquill::platform {

// True when `name` matches `pattern` as a whole. Case-sensitive, like the file system.
// A pattern without wildcards matches only the identical name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

inline bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace payquill::platform
