// The exception class of the table engine and of the table components. Its message is its
// only content.
#pragma once

#include <stdexcept>
#include <string>

namespace payquill {

class EKestrelError : public std::runtime_error {
 public:
  explicit EKestrelError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace payquill
