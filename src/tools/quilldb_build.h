// quilldb's index build commands:
//
//   quilldb index TABLE INDEX EXPR [--unique]   builds INDEX (replacing the file) from the
//                                               dBASE key expression EXPR over every record
//                                               of TABLE; --unique keeps only the first
//                                               record of each key
//   quilldb reindex TABLE INDEX...              builds each INDEX again from the key
//                                               expression and unique flag its header holds,
//                                               whatever its tree holds
//   quilldb pack TABLE --index INDEX...         packs TABLE and then rebuilds each INDEX so
//                                               (every INDEX is checked before the pack)
//
// The table is opened shared and held exclusively while an index is built, so a build
// waits for nobody: it fails when another program has the table open. With `progress`
// (quilldb gives it when standard output and standard error are terminals) the counts of
// records read and keys written are shown on one line that is rewritten as they grow.
// Errors print the engine's message; the exit status is then 1.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace payquill::tools {

int IndexBuild(const std::string& table, const std::string& index, const std::string& expression,
               bool unique, std::ostream& err, std::ostream* progress);
int IndexRebuild(const std::string& table, const std::vector<std::string>& indexes,
                 std::ostream& err, std::ostream* progress);

// For a pack of the current table: whether every index can be rebuilt after it (a readable
// header with a key expression, no file the table uses); prints why not. Nothing is changed.
bool IndexesRebuildable(const std::vector<std::string>& indexes, std::ostream& err);
// After a pack of the current table that removed `removed` records: rebuilds `indexes`; with
// none named and records removed, names the index files beside the table (those whose header
// names the table) that the pack has left stale. 0, or 1 when a rebuild failed.
int AfterPack(const std::vector<std::string>& indexes, std::int64_t removed, std::ostream& err,
              std::ostream* progress);

}  // namespace payquill::tools
