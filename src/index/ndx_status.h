// The result of an index-file operation below the engine's error state: a code of the
// engine's error table (0 = success) and the message the engine records with SetError.
// The B-tree and codec code returns these so that it can run (in tests, the tree checker
// and the fuzz target) without touching the engine-wide error state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace payquill {

struct IndexStatus {
  std::uint16_t code = 0;
  std::string message;

  bool ok() const { return code == 0; }
  static IndexStatus Ok() { return {}; }
  static IndexStatus Error(std::uint16_t code, std::string message) {
    return {code, std::move(message)};
  }
};

}  // namespace payquill
