// Date validity check on date texts of the engine's current date format.
//
// Stand-in for the calendar routine IsValidDateText of the text utilities, which does not
// exist yet; once it does, field date checks should call it and this file should go.
#pragma once

#include <string>

namespace payquill {

// Trims blanks and control characters from both ends and keeps at most ten characters;
// valid when the text is the blank date (three blank parts) or a date MM/DD/YY[YY] (in the
// order and separator of the engine's date format) with two-digit month and day, a two- or
// four-digit year (a two-digit year lies in the engine's century) and an existing day. A
// valid text is rewritten in the format in use; an invalid one is left unchanged.
bool IsValidFieldDateText(std::string& text);

}  // namespace payquill
