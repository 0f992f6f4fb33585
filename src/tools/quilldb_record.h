// Record objects of quilldb's JSON lines (the conventions are in quilldb.h) put into the
// current table's field buffer; shared by append and replace.
#pragma once

#include <string>
#include <string_view>

#include "tools/json.h"

namespace payquill::tools {

// Puts the members of `object` into the field buffer of the current table: each field named
// takes its value, "_deleted" (true or false) sets the deleted mark, "_recno" is ignored and
// fields not named keep what the buffer holds. M values are stored (each as a new memo; the
// old text stays in the memo file until a pack) only after every member was checked, so a
// bad member leaves no memo behind. False with *why set ("no field X", "X: a number is
// expected", ...) when a member does not fit; the buffer may then hold part of the object.
bool PutRecordObject(const JsonObject& object, std::string* why);

// The stored date (YYYYMMDD) of a date written YYYY<sep>MM<sep>DD: exactly ten characters,
// digits but for the two separators, a day of the calendar in years 0001..9999. Empty for
// anything else (" 999-01-01", "+026-02-03", "2024-02-30").
std::string StoredDateOfIso(std::string_view text, char separator = '-');

}  // namespace payquill::tools
