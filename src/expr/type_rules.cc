/*
 * Holds the typing knowledge of the expression language as two constant tables with linear
 * lookups, plus two switches for operator precedence and display names. A binary operator is found
 * by its token and both operand tags, and the row found supplies the operation code and the result
 * tag. A function is found by its token alone, and its row gives the argument limits and types.
 * Nothing here changes at run time, and a failed lookup is reported by nullptr, 0 or an empty
 * name.
 */
#include "expr/type_rules.h"

#include "expr/op_codes.h"

namespace payquill::expr {

// Single-character operators are their own character codes; the named tokens start above 255, so
// the two kinds cannot collide in one switch.
int Precedence(int token) {
  switch (token) {
    case kTokOr:
      return 1;
    case kTokAnd:
      return 2;
    // Equality binds more loosely than the ordering operators, so a = b < c groups as a = (b < c).
    case '=':
    case kTokNotEqual:
      return 3;
    case kTokContained:
    case kTokExactEqual:
      return 4;
    case '<':
    case '>':
    case kTokLessEqual:
    case kTokGreaterEqual:
      return 5;
    case '+':
    case '-':
      return 6;
    case '*':
    case '/':
      return 7;
    case '^':
      return 8;
  }
  // kTokNot also ends here, because it is a prefix operator and not a binary one.
  return 0;
}

std::string_view OperatorName(int token) {
  switch (token) {
    case '+':
      return "+";
    case '-':
      return "-";
    case '*':
      return "*";
    case '/':
      return "/";
    case '^':
      return "** or ^";
    case '=':
      return "=";
    case kTokContained:
      return "$";
    case kTokExactEqual:
      return "==";
    case '>':
      return ">";
    case '<':
      return "<";
    case kTokNotEqual:
      return "<>";
    case kTokLessEqual:
      return "<=";
    case kTokGreaterEqual:
      return ">=";
    case kTokOr:
      return ".OR.";
    case kTokAnd:
      return ".AND.";
  }
  return "";
}

namespace {

// Operand tags must match a row exactly, in order. Date plus number works either way round, but
// only date minus number has a row, not number minus date; date minus date gives a number. Logical
// values can be compared only for equality or inequality, and kTagM appears in no row.
constexpr BinaryRow kBinaryRows[] = {
    {'+', kTagN, kTagN, kAddNN, kTagN},
    {'+', kTagN, kTagD, kAddND, kTagD},
    {'+', kTagD, kTagN, kAddDN, kTagD},
    {'+', kTagC, kTagC, kAddCC, kTagC},
    {'-', kTagN, kTagN, kSubNN, kTagN},
    {'-', kTagD, kTagN, kSubDN, kTagD},
    {'-', kTagD, kTagD, kSubDD, kTagN},
    {'-', kTagC, kTagC, kSubCC, kTagC},
    {'*', kTagN, kTagN, kMulNN, kTagN},
    {'/', kTagN, kTagN, kDivNN, kTagN},
    {'^', kTagN, kTagN, kPowNN, kTagN},
    {'=', kTagN, kTagN, kEqNN, kTagL},
    {'=', kTagD, kTagD, kEqDD, kTagL},
    {'=', kTagC, kTagC, kEqCC, kTagL},
    {'=', kTagL, kTagL, kEqLL, kTagL},
    {kTokExactEqual, kTagC, kTagC, kExactEqCC, kTagL},
    {kTokContained, kTagC, kTagC, kContainedCC, kTagL},
    {'>', kTagN, kTagN, kGtNN, kTagL},
    {'>', kTagD, kTagD, kGtDD, kTagL},
    {'>', kTagC, kTagC, kGtCC, kTagL},
    {'<', kTagN, kTagN, kLtNN, kTagL},
    {'<', kTagD, kTagD, kLtDD, kTagL},
    {'<', kTagC, kTagC, kLtCC, kTagL},
    {kTokNotEqual, kTagN, kTagN, kNeNN, kTagL},
    {kTokNotEqual, kTagD, kTagD, kNeDD, kTagL},
    {kTokNotEqual, kTagC, kTagC, kNeCC, kTagL},
    {kTokNotEqual, kTagL, kTagL, kNeLL, kTagL},
    {kTokLessEqual, kTagN, kTagN, kLeNN, kTagL},
    {kTokLessEqual, kTagD, kTagD, kLeDD, kTagL},
    {kTokLessEqual, kTagC, kTagC, kLeCC, kTagL},
    {kTokGreaterEqual, kTagN, kTagN, kGeNN, kTagL},
    {kTokGreaterEqual, kTagD, kTagD, kGeDD, kTagL},
    {kTokGreaterEqual, kTagC, kTagC, kGeCC, kTagL},
    {kTokOr, kTagL, kTagL, kOr, kTagL},
    {kTokAnd, kTagL, kTagL, kAnd, kTagL},
};

// Unlisted entries of args are zero, which is not a type tag. STR is the one function with
// optional arguments; the others have equal limits.
constexpr Signature kSignatures[] = {
    {kFnAbs, 1, 1, {kTagN}, kTagN},
    {kFnAsc, 1, 1, {kTagC}, kTagN},
    {kFnAt, 2, 2, {kTagC, kTagC}, kTagN},
    {kFnCdow, 1, 1, {kTagD}, kTagC},
    {kFnChr, 1, 1, {kTagN}, kTagC},
    {kFnCmonth, 1, 1, {kTagD}, kTagC},
    {kFnCtod, 1, 1, {kTagC}, kTagD},
    {kFnDate, 0, 0, {}, kTagD},
    {kFnDay, 1, 1, {kTagD}, kTagN},
    {kFnDeleted, 0, 0, {}, kTagL},
    {kFnDow, 1, 1, {kTagD}, kTagN},
    {kFnDtoc, 1, 1, {kTagD}, kTagC},
    {kFnDtos, 1, 1, {kTagD}, kTagC},
    {kFnIif, 3, 3, {kTagL, kTagC, kTagC}, kTagC},
    {kFnInt, 1, 1, {kTagN}, kTagN},
    {kFnLeft, 2, 2, {kTagC, kTagN}, kTagC},
    {kFnLen, 1, 1, {kTagC}, kTagN},
    {kFnLower, 1, 1, {kTagC}, kTagC},
    {kFnLtrim, 1, 1, {kTagC}, kTagC},
    {kFnMax, 2, 2, {}, 0},
    {kFnMin, 2, 2, {}, 0},
    {kFnMod, 2, 2, {kTagN, kTagN}, kTagN},
    {kFnMonth, 1, 1, {kTagD}, kTagN},
    {kFnRecno, 0, 0, {}, kTagN},
    {kFnReplicate, 2, 2, {kTagC, kTagN}, kTagC},
    {kFnRight, 2, 2, {kTagC, kTagN}, kTagC},
    {kFnRound, 2, 2, {kTagN, kTagN}, kTagN},
    {kFnRtrim, 1, 1, {kTagC}, kTagC},
    {kFnSoundex, 1, 1, {kTagC}, kTagC},
    {kFnSpace, 1, 1, {kTagN}, kTagC},
    {kFnStr, 1, 3, {kTagN, kTagN, kTagN}, kTagC},
    {kFnStuff, 4, 4, {kTagC, kTagN, kTagN, kTagC}, kTagC},
    {kFnSubstr, 3, 3, {kTagC, kTagN, kTagN}, kTagC},
    {kFnTrim, 1, 1, {kTagC}, kTagC},
    {kFnUpper, 1, 1, {kTagC}, kTagC},
    {kFnVal, 1, 1, {kTagC}, kTagN},
    {kFnYear, 1, 1, {kTagD}, kTagN},
};

}  // namespace

// The pointer refers to the constant table, so it stays valid and is not to be freed. '+' with D
// and N finds kAddDN with result D.
const BinaryRow* FindBinaryRow(int token, int left, int right) {
  for (const BinaryRow& row : kBinaryRows) {
    if (row.token == token && row.left == left && row.right == right) return &row;
  }
  return nullptr;
}

// The token found here is also the function's operation code, so a function missing from the table
// cannot be recognised through this lookup.
const Signature* FindSignature(int token) {
  for (const Signature& s : kSignatures) {
    if (s.token == token) return &s;
  }
  return nullptr;
}

}  // namespace payquill::expr
