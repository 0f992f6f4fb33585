// A small JSON reader and writer for quilldb's record lines: one object per line whose
// values are strings, numbers, true, false or null (nested arrays and objects are refused).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace payquill::tools {

struct JsonNull {
  friend bool operator==(JsonNull, JsonNull) = default;
};

// A number keeps its text as written (so no digit is lost before the field decides how to
// read it) next to its value.
struct JsonNumber {
  std::string text;
  double value = 0;
  friend bool operator==(const JsonNumber&, const JsonNumber&) = default;
};

using JsonValue = std::variant<JsonNull, bool, JsonNumber, std::string>;

// Members in the order they were written; strings are UTF-8.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// Parses one line holding exactly one flat object. On failure returns nothing and sets
// *error to a short description with the column.
std::optional<JsonObject> ParseJsonObject(std::string_view line, std::string* error);

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace payquill::tools
