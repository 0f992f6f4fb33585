// Pack: removing the records marked deleted from the current table.
//
// A shared table is first reopened exclusively (another program has it open: false, no
// error, the table stays shared). Then:
//   - no record deleted and no memo file: the file is cut after the last record, the
//     end-of-file marker and the header are written; no record is rewritten.
//   - otherwise the live records are copied, in record order, into "<table>.$PK" beside the
//     table, which is opened deny-all before anything is written to it; the copy gets the
//     updated header and the marker and is flushed to disk. With a memo file, the memo
//     module then copies every memo a record of the copy refers to into a new memo file
//     beside the old one and points the copy's M fields at the new memos (both flushed).
//     Up to here nothing of the table has changed, and every check a pack can make (free
//     disk space for both copies, every memo reference readable) has been made.
//   - the copies are moved into place: a table without memo file by renaming the copy over
//     it; with a memo file through the pack journal (pack_journal.h), so that an
//     interruption leaves the old table and memo file or, once the next open has carried
//     out the journal, the new ones, and never a record with another record's memo.
//     The program keeps the copy's open file (and with it the deny-all hold), so no other
//     program can open the packed table before Pack is done with it.
// An interruption (crash, power loss, I/O error) before the moves leaves the table exactly
// as it was, plus stray copies that the next Pack replaces. No moment exists at which a
// live record is missing or present twice. A read or write error ends Pack with the error
// recorded (result false), the table unchanged and still held exclusively; the message says
// "nothing was changed" or, in the one case where the memo file was moved and the data
// file could not be, that the table is closed and its next open finishes the pack.
// Afterwards the indexes are rebuilt (index module), record 1 is current (end of file for
// an empty result), and a table that was shared is reopened shared.
#pragma once

#include <string>

namespace payquill {

bool Pack();

struct TWorkArea;
// Packs the memo file of `area` alone (no record is removed), with the same copies and
// commit as Pack; the table must be held exclusively. The current record stays current.
bool PackMemoFileOf(TWorkArea& area);

// The name of the packing copy of a data file.
std::string PackCopyName(const std::string& dataFileName);

}  // namespace payquill
