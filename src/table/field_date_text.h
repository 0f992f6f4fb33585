// Date texts as date fields take them from controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/component_layer.h"

namespace payquill {

// The first 10 characters; when they hold more than 4 characters once trimmed, every space
// becomes "0" (" 3/ 5/99" -> "03/05/99"; the blank picture stays as it is).
std::string NormalizeDateText(std::string_view text);

// The first 10 characters; when they hold no digit at all, every space becomes "1", so that a
// blank date passes the date conversion ("  /  /  " -> "11/11/11").
std::string BlankDateText(std::string_view text);

// The system's date conversion: `text` read in the order of `formats.shortDateFormat`, with
// `formats.dateSeparator` between two or three numbers (two numbers: the current year); a
// year of one or two digits lies in the current century. Days since 1899-12-30, or nothing
// when the text is not a date (the conversion error).
std::optional<std::int32_t> SystemTextToDate(std::string_view text,
                                             const TKsSystemFormats& formats);

// Date value of a date text of the engine's current format: 0 for the blank picture;
// otherwise the text (a two-digit year given the engine's century digits) through the
// system's date conversion. Nothing when the conversion fails.
std::optional<std::int32_t> DateTextToValue(std::string_view text);

}  // namespace payquill
