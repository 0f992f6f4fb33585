// The append path of the work-area layer: one positional write per record.
//
// PutDbfRecord (dbf_file.h) reads the bytes it is about to overwrite and the file size
// before every write so that it can put them back after a failure. For an append the only
// thing behind the new record is the end-of-file marker (the caller holds the append lock
// or the table exclusively, and has the current count), so this path writes the record
// image once and, after a failed or short write, cuts the file back to the old end and puts
// the marker back. Effects on the handle are those of PutDbfRecord with r = count + 1.
//
// With `writeBehind` the record goes to the handle's write-behind buffer (dbf_file.h) and
// the file is written once for every kWriteBehindBytes of records. The caller allows it only
// while no other program can append (the table exclusive or the append lock held) and
// releases the append lock only after FlushAppends.
#pragma once

#include "engine/dbf_file.h"

namespace payquill {

inline constexpr std::size_t kWriteBehindBytes = 256 * 1024;

// REQUIRES: handle.recordCount is the number of records in the file (refreshed under the
// append lock on shared tables) plus those held back.
void AppendDbfRecord(TDbfHandle& handle, bool writeBehind = false);

}  // namespace payquill
