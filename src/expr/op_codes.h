// Token numbers of the expression compiler. The same numbers are the operation codes of a
// compiled expression's code list: a function's operation is its name token, a field
// reference's operation is its token, and the operators have codes 347 to 383 chosen by
// operand types. Type tags share the numbering of the constant tokens.
#pragma once

#include <cstdint>

namespace payquill::expr {

// Type tags of values (work-stack entries and constants).
inline constexpr int kTagC = 331;
inline constexpr int kTagN = 332;
inline constexpr int kTagL = 333;
inline constexpr int kTagD = 334;
inline constexpr int kTagM = 335;

enum Op : std::int32_t {
  kOpEnd = -1,
  kOpPushConst = 0,

  // Functions (token numbers in alphabetical order; the gaps are unused).
  kFnAbs = 257,
  kFnAsc = 259,
  kFnAt = 261,
  kFnCdow = 264,
  kFnChr = 266,
  kFnCmonth = 267,
  kFnCtod = 269,
  kFnDate = 270,
  kFnDay = 271,
  kFnDeleted = 272,
  kFnDow = 274,
  kFnDtoc = 275,
  kFnDtos = 277,
  kFnIif = 283,
  kFnInt = 284,
  kFnLeft = 288,
  kFnLen = 289,
  kFnLower = 292,
  kFnLtrim = 293,
  kFnMax = 294,
  kFnMin = 295,
  kFnMod = 296,
  kFnMonth = 297,
  kFnRecno = 300,
  kFnReplicate = 301,
  kFnRight = 302,
  kFnRound = 303,
  kFnRtrim = 305,
  kFnSoundex = 308,
  kFnSpace = 310,
  kFnStr = 311,
  kFnStuff = 312,
  kFnSubstr = 313,
  kFnTrim = 316,
  kFnUpper = 318,
  kFnVal = 319,
  kFnYear = 320,

  // Field references: current work area, then alias form.
  kFieldC = 321,
  kFieldN = 322,
  kFieldL = 323,
  kFieldD = 324,
  kFieldM = 325,
  kAliasFieldC = 326,
  kAliasFieldN = 327,
  kAliasFieldL = 328,
  kAliasFieldD = 329,
  kAliasFieldM = 330,

  // Operators by operand types (left, right).
  kAddNN = 347,
  kAddND = 348,
  kAddDN = 349,
  kAddCC = 350,
  kSubNN = 351,
  kSubDN = 352,
  kSubDD = 353,
  kSubCC = 354,
  kMulNN = 355,
  kDivNN = 356,
  kPowNN = 357,
  kEqNN = 358,
  kEqDD = 359,
  kEqCC = 360,
  kEqLL = 361,
  kExactEqCC = 362,
  kContainedCC = 363,
  kGtNN = 364,
  kGtDD = 365,
  kGtCC = 366,
  kLtNN = 367,
  kLtDD = 368,
  kLtCC = 369,
  kNeNN = 370,
  kNeDD = 371,
  kNeCC = 372,
  kNeLL = 373,
  kLeNN = 374,
  kLeDD = 375,
  kLeCC = 376,
  kGeNN = 377,
  kGeDD = 378,
  kGeCC = 379,
  kOr = 380,
  kAnd = 381,
  kNot = 382,
  kNegate = 383,
};

// Tokens that are not operations.
enum Token : int {
  kTokEnd = 0,
  kTokCharConst = 331,
  kTokNumConst = 332,
  kTokUnknownWord = 336,
  kTokFalse = 337,
  kTokTrue = 338,
  kTokNot = 339,
  kTokOr = 340,
  kTokAnd = 341,
  kTokNotEqual = 342,
  kTokLessEqual = 343,
  kTokGreaterEqual = 344,
  kTokExactEqual = 345,
  kTokContained = 346,
};

}  // namespace payquill::expr
