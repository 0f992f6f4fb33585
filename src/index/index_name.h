// How a caller names an index file.
//
// A program that composes the text itself may put option words after the name, in the
// dBASE manner: "checks UNIQUE", "names DESCENDING NOCACHE" (ndx_key.h has the words). A
// name a user gave is a path and nothing else: IndexName::Path keeps every character of it,
// so "my unique.ndx" or " notes .ndx" name those files, and its options come apart from it.
// Either kind gets the default extension "NDX" when it has none, and a name without a
// directory part is looked for in the table's folder.
#pragma once

#include <string>
#include <string_view>

namespace payquill {

// The option words as flags.
struct IndexOptions {
  bool unique = false;
  bool soundex = false;
  bool descending = false;
  bool noCache = false;
};

class IndexName {
 public:
  // A text that may carry option words after the name.
  IndexName(std::string_view text) : text_(text) {}    // NOLINT(google-explicit-constructor)
  IndexName(const std::string& text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  IndexName(const char* text) : text_(text) {}         // NOLINT(google-explicit-constructor)
  // A file name taken exactly as given, with its options apart.
  static IndexName Path(std::string_view path, const IndexOptions& options = {}) {
    IndexName name(path);
    name.isPath_ = true;
    name.options_ = options;
    return name;
  }

  const std::string& text() const { return text_; }
  bool isPath() const { return isPath_; }
  // The options of a path (a text carries its own as words).
  const IndexOptions& options() const { return options_; }

 private:
  std::string text_;
  bool isPath_ = false;
  IndexOptions options_;
};

}  // namespace payquill
