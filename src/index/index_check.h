// The full check of an index file against its table, as quilldb check makes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_name.h"

namespace payquill {

// Checks the index file `name` against the current work area's table and returns what is
// wrong, at most `limit` problems (empty: the index is sound):
//   - the tree: order of the keys, links between nodes, blocks, record numbers (CheckTree);
//   - the header: the key expression compiles against the table and gives the kind of key
//     the file holds, and a character value as long as the stored key length;
//   - every record's key, computed from the expression, against the entry of that record;
//     and the entries against the records: every record once, or in a unique index one entry
//     for each distinct key, that of the lowest record number.
// The keys of a key-maker index are not checked (only its program can make them). Nothing
// is written: the index file is opened for reading only and the table's position is left
// wherever the check read last.
std::vector<std::string> CheckIndexFile(const IndexName& name, std::size_t limit = 20);

}  // namespace payquill
