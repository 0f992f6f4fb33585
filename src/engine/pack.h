// Pack: removing the records marked deleted from the current table.
//
// A shared table is first reopened exclusively (another program has it open: false, no
// error, the table stays shared). Then:
//   - no record deleted: the file is cut after the last record, the end-of-file marker and
//     the header are written; no record is rewritten.
//   - otherwise the live records are copied, in record order, into "<table>.$PK" beside the
//     table, which is opened deny-all before anything is written to it; the copy gets the
//     updated header and the marker, is flushed to disk and is then renamed over the table.
//     The program keeps the copy's open file (and with it the deny-all hold), so no other
//     program can open the packed table before Pack is done with it.
// An interruption (crash, power loss, I/O error) before the rename leaves the table exactly
// as it was, plus a stray "<table>.$PK" that the next Pack replaces; after the rename the
// table is the complete packed copy. No moment exists at which a live record is missing or
// present twice. A read or write error ends Pack with the error recorded (result false),
// the table unchanged and still held exclusively.
// Afterwards: the memo file is packed (memo module), the indexes are rebuilt (index module),
// record 1 is current (end of file for an empty result), and a table that was shared is
// reopened shared.
#pragma once

#include <string>

namespace payquill {

bool Pack();

// The name of the packing copy of a data file.
std::string PackCopyName(const std::string& dataFileName);

}  // namespace payquill
