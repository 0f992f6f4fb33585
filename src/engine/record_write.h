// Writing records of the current table from its field buffer.
//
// Lock requirements on a shared table (NetworkLocking on): Append needs the append lock
// (ALock); Replace, DeleteRec and RecallRec need the current record in the record-lock list
// (RLock) - the append lock is not enough. An exclusive table needs no lock.
// A failed write leaves the field buffer as the caller filled it.
#pragma once

#include <vector>

namespace payquill {

// Appends the field buffer as a new last record, which becomes current.
// Without the append lock: code 5 "File must be locked to append: <file> [APPEND]".
void Append();
// Rewrites the current record from the field buffer, merged field by field into the record
// as the file holds it now (record_merge.h): a field this buffer did not change keeps what
// another program stored since the buffer was read; a field both changed keeps the stored
// value and is listed by ReplaceConflicts. The buffer's origin is the image it was last
// filled from (a read, append or replace of this record); a buffer filled from nothing of
// this record is written whole. Afterwards the buffer holds the record as written.
// Empty table / end of file: code 212; without the record lock: code 1200.
void Replace();
// The units (0 the deleted mark, n field n) whose stored values the last Replace of the
// current table kept over the field buffer's; empty when it wrote every change or failed.
std::vector<int> ReplaceConflicts();
// Marks the current record deleted (or live again); only the flag byte is written.
void DeleteRec();
void RecallRec();

}  // namespace payquill
