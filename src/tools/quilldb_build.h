// quilldb's index build commands:
//
//   quilldb index TABLE INDEX EXPR [--unique]   builds INDEX (replacing the file) from the
//                                               dBASE key expression EXPR over every record
//                                               of TABLE; --unique keeps only the first
//                                               record of each key
//   quilldb reindex TABLE INDEX...              builds each INDEX again from its own key
//                                               expression and options
//
// The table is opened shared and held exclusively while an index is built, so a build
// waits for nobody: it fails when another program has the table open. With `progress`
// (quilldb gives it when standard output and standard error are terminals) the counts of
// records read and keys written are shown on one line that is rewritten as they grow.
// Errors print the engine's message; the exit status is then 1.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace payquill::tools {

int IndexBuild(const std::string& table, const std::string& index, const std::string& expression,
               bool unique, std::ostream& err, std::ostream* progress);
int IndexRebuild(const std::string& table, const std::vector<std::string>& indexes,
                 std::ostream& err, std::ostream* progress);

}  // namespace payquill::tools
