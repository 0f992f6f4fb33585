/*
 * Maps words of the expression language to token numbers, and function tokens back to their names.
 * Two constant tables drive it: the lexer passes an upper-case word to FindKeyword and adds the
 * entry's pool bytes to its counter, while FunctionName serves the way back. A new function needs
 * a row in both tables, or its token has no name.
 */
#include "expr/keywords.h"

#include <array>

#include "expr/op_codes.h"

namespace payquill::expr {
namespace {

// An abbreviation repeats the token and the pool bytes of the full word, so SPAC and SPACE both
// count 256 bytes.
struct Entry {
  std::string_view spelling;
  Keyword keyword;
};

// Every accepted spelling; abbreviations other than these are unknown words.
constexpr Entry kKeywords[] = {
    {"ABS", {kFnAbs, 0}},
    {"ASC", {kFnAsc, 0}},
    {"AT", {kFnAt, 0}},
    {"CDOW", {kFnCdow, 15}},
    {"CHR", {kFnChr, 2}},
    {"CMON", {kFnCmonth, 15}},
    {"CMONT", {kFnCmonth, 15}},
    {"CMONTH", {kFnCmonth, 15}},
    {"CTOD", {kFnCtod, 0}},
    {"DATE", {kFnDate, 0}},
    {"DAY", {kFnDay, 0}},
    {"DELE", {kFnDeleted, 0}},
    {"DELET", {kFnDeleted, 0}},
    {"DELETE", {kFnDeleted, 0}},
    {"DELETED", {kFnDeleted, 0}},
    {"DOW", {kFnDow, 0}},
    {"DTOC", {kFnDtoc, 11}},
    {"DTOS", {kFnDtos, 9}},
    {"IIF", {kFnIif, 256}},
    {"INT", {kFnInt, 0}},
    {"LEFT", {kFnLeft, 0}},
    {"LEN", {kFnLen, 0}},
    {"LOWE", {kFnLower, 0}},
    {"LOWER", {kFnLower, 0}},
    {"LTRI", {kFnLtrim, 0}},
    {"LTRIM", {kFnLtrim, 0}},
    {"MAX", {kFnMax, 0}},
    {"MIN", {kFnMin, 0}},
    {"MOD", {kFnMod, 0}},
    {"MONT", {kFnMonth, 0}},
    {"MONTH", {kFnMonth, 0}},
    {"RECN", {kFnRecno, 0}},
    {"RECNO", {kFnRecno, 0}},
    {"REPL", {kFnReplicate, 256}},
    {"REPLI", {kFnReplicate, 256}},
    {"REPLIC", {kFnReplicate, 256}},
    {"REPLICA", {kFnReplicate, 256}},
    {"REPLICAT", {kFnReplicate, 256}},
    {"REPLICATE", {kFnReplicate, 256}},
    {"RIGH", {kFnRight, 0}},
    {"RIGHT", {kFnRight, 0}},
    {"ROUN", {kFnRound, 0}},
    {"ROUND", {kFnRound, 0}},
    {"RTRI", {kFnRtrim, 0}},
    {"RTRIM", {kFnRtrim, 0}},
    {"SOUN", {kFnSoundex, 15}},
    {"SOUND", {kFnSoundex, 15}},
    {"SOUNDE", {kFnSoundex, 15}},
    {"SOUNDEX", {kFnSoundex, 15}},
    {"SPAC", {kFnSpace, 256}},
    {"SPACE", {kFnSpace, 256}},
    {"STR", {kFnStr, 256}},
    {"STUF", {kFnStuff, 0}},
    {"STUFF", {kFnStuff, 0}},
    {"SUBS", {kFnSubstr, 0}},
    {"SUBST", {kFnSubstr, 0}},
    {"SUBSTR", {kFnSubstr, 0}},
    {"TRIM", {kFnTrim, 0}},
    {"UPPE", {kFnUpper, 0}},
    {"UPPER", {kFnUpper, 0}},
    {"VAL", {kFnVal, 0}},
    {"YEAR", {kFnYear, 0}},
    {".F.", {kTokFalse, 0}},
    {".T.", {kTokTrue, 0}},
    {".NOT.", {kTokNot, 0}},
    {".OR.", {kTokOr, 0}},
    {".AND.", {kTokAnd, 0}},
};

struct Name {
  int token;
  std::string_view name;
};

// One row per function token, with the full spelling only, so an abbreviation comes back expanded:
// SUBS is found as kFnSubstr, which is named SUBSTR here.
constexpr Name kFunctionNames[] = {
    {kFnAbs, "ABS"},
    {kFnAsc, "ASC"},
    {kFnAt, "AT"},
    {kFnCdow, "CDOW"},
    {kFnChr, "CHR"},
    {kFnCmonth, "CMONTH"},
    {kFnCtod, "CTOD"},
    {kFnDate, "DATE"},
    {kFnDay, "DAY"},
    {kFnDeleted, "DELETED"},
    {kFnDow, "DOW"},
    {kFnDtoc, "DTOC"},
    {kFnDtos, "DTOS"},
    {kFnIif, "IIF"},
    {kFnInt, "INT"},
    {kFnLeft, "LEFT"},
    {kFnLen, "LEN"},
    {kFnLower, "LOWER"},
    {kFnLtrim, "LTRIM"},
    {kFnMax, "MAX"},
    {kFnMin, "MIN"},
    {kFnMod, "MOD"},
    {kFnMonth, "MONTH"},
    {kFnRecno, "RECNO"},
    {kFnReplicate, "REPLICATE"},
    {kFnRight, "RIGHT"},
    {kFnRound, "ROUND"},
    {kFnRtrim, "RTRIM"},
    {kFnSoundex, "SOUNDEX"},
    {kFnSpace, "SPACE"},
    {kFnStr, "STR"},
    {kFnStuff, "STUFF"},
    {kFnSubstr, "SUBSTR"},
    {kFnTrim, "TRIM"},
    {kFnUpper, "UPPER"},
    {kFnVal, "VAL"},
    {kFnYear, "YEAR"},
};

}  // namespace

// Scans the table in order and returns a pointer into it, which stays valid for the whole run and
// must not be freed. The comparison respects case, so the caller has to fold the word first:
// "substr" finds nothing.
const Keyword* FindKeyword(std::string_view word) {
  for (const Entry& e : kKeywords) {
    if (e.spelling == word) return &e.keyword;
  }
  return nullptr;
}

std::string_view FunctionName(int token) {
  for (const Name& n : kFunctionNames) {
    if (n.token == token) return n.name;
  }
  // Dotted keywords such as .AND. have no row in the name table and end here too.
  return {};
}

}  // namespace payquill::expr
