// quilldb replace TABLE RECNO [--index INDEX...]
//
// Reads one record object (quilldb.h has the JSON conventions; it may span lines) from
// standard input and rewrites record RECNO of TABLE, opened shared, with the fields it
// names; the other fields keep their values, and so does a field named with null (a dump's
// null stands for a blank field, which fed back changes nothing; "" blanks a C or D field
// and gives an M field an empty memo). The record is locked first (waiting up to
// kRecordLockWait while another program holds it) and read again under the lock, so no
// change another program made before is lost. Written with the engine's Replace, which keeps
// the indexes named after --index in step (open them all, or the others fall behind).
//
// Exit status 0; 1 for a record number outside the table, a bad object, an unknown field, a
// value that does not fit, a lock not granted in time or an engine error (message on the
// error stream, nothing written); 2 for a record number that is not a number.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace payquill::tools {

inline constexpr auto kRecordLockWait = std::chrono::seconds(5);

// `exclusive`: the table is opened exclusively instead of shared.
int ReplaceRecord(const std::string& table, const std::string& recno, bool exclusive,
                  const std::vector<std::string>& indexes, std::istream& in, std::ostream& err);

}  // namespace payquill::tools
