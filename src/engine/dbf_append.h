// The append path of the work-area layer: one positional write per record.
//
// PutDbfRecord (dbf_file.h) reads the bytes it is about to overwrite and the file size
// before every write so that it can put them back after a failure. For an append the only
// thing behind the new record is the end-of-file marker (the caller holds the append lock
// or the table exclusively, and has the current count), so this path writes the record
// image once and, after a failed or short write, cuts the file back to the old end and puts
// the marker back. Effects on the handle are those of PutDbfRecord with r = count + 1.
#pragma once

#include "engine/dbf_file.h"

namespace payquill {

// REQUIRES: handle.recordCount is the number of records in the file (refreshed under the
// append lock on shared tables).
void AppendDbfRecord(TDbfHandle& handle);

}  // namespace payquill
