// quilldb's index commands:
//
//   quilldb order TABLE INDEX...     the record numbers of TABLE in the order of the first
//                                    INDEX, one a line (deleted records included); every
//                                    INDEX is opened, so all of them must fit the table
//   quilldb find TABLE INDEX KEY     the record number Find lands on; nothing and exit
//                                    status 1 when KEY is not found; exit status 2 when
//                                    KEY cannot be a key of INDEX (a numeric index takes a
//                                    decimal number and nothing else, a date index a date
//                                    YYYY-MM-DD); a character KEY is typed in UTF-8
//   quilldb check TABLE INDEX...     checks each index against the table (index_check.h:
//                                    tree, header, every record's key) and prints the first
//                                    problems ("<index>: <problem>"); exit status 1 when
//                                    there are any
//
//   quilldb append TABLE --index INDEX...   (quilldb.h) and
//   quilldb replace TABLE RECNO --index INDEX...   (quilldb_replace.h) keep those indexes
//                                    in step
//
// The table is opened shared, so the commands can run while the program uses it; order,
// find and check open the index files (check also the table) for reading only. Errors
// print the engine's message; the exit status is then 1.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace payquill::tools {

// Opens `indexes` into order slots 1, 2, ... of the current work area; false after an
// error (printed).
bool OpenIndexesForTable(const std::vector<std::string>& indexes, std::ostream& err);

int IndexOrder(const std::string& table, bool exclusive, const std::vector<std::string>& indexes,
               std::ostream& out, std::ostream& err);
int IndexFind(const std::string& table, const std::string& index, const std::string& key,
              std::ostream& out, std::ostream& err);
int IndexCheck(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
               std::ostream& err);

}  // namespace payquill::tools
