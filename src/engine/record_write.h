// Writing records of the current table from its field buffer.
//
// Lock requirements on a shared table (NetworkLocking on): Append needs the append lock
// (ALock); Replace, DeleteRec and RecallRec need the current record in the record-lock list
// (RLock) - the append lock is not enough. An exclusive table needs no lock.
// A failed write leaves the field buffer as the caller filled it.
#pragma once

namespace payquill {

// Appends the field buffer as a new last record, which becomes current.
// Without the append lock: code 5 "File must be locked to append: <file> [APPEND]".
void Append();
// Rewrites the current record from the field buffer.
// Empty table / end of file: code 212; without the record lock: code 1200.
void Replace();
// Marks the current record deleted (or live again); only the flag byte is written.
void DeleteRec();
void RecallRec();

}  // namespace payquill
