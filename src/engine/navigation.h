// Moving through the current table. Natural order unless the index module reports a
// controlling index (IndexHooks::hasControllingIndex), in which case keys give the order.
//
// Visibility: a record is visible unless HideDeleted() is on and it is marked deleted; a
// filter condition, when set, must also hold. GO ignores visibility.
// Every move reads the record and converts it into the field buffer; a read error ends the
// move at once and leaves the field buffer as last converted.
#pragma once

#include <cstdint>
#include <string_view>

namespace payquill {

// First visible record; end of file when none is visible.
void GoTop();
// Last visible record; end of file (both flags on) when none is visible.
void GoBottom();
// n visible records forwards (n > 0) or backwards (n < 0); 0 re-reads the current record.
// Past the last record: end of file with a blank buffer; a further forward SKIP records
// code 212 "... is past EOF. [SKIP]". Before the first: the first visible record with the
// beginning flag on. Stops early when the while condition turns false.
void SKIP(std::int64_t n = 1);
// Record r regardless of visibility. Outside 1..count: end of file and code 212.
void GO(std::int64_t r);
// End of file (the count is refreshed first on shared tables); true with no table.
bool dEOF();
// Beginning of file; true with no table.
bool dBOF();

// While condition (needs the expression module): drops the current condition and compiles
// `text` (trailing blanks removed) when it is not empty.
void Set_While_To(std::string_view text);
// True while a while condition is set.
bool IsWhileOn();
// True when no while condition is set or it holds for the current record.
bool WhileHolds();

}  // namespace payquill
