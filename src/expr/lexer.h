// The expression lexer. It reads the text one character at a time, folds letters to upper
// case outside string literals, resolves identifiers to field references (current work area
// or alias->field), function names and keywords, and keeps the compile-state counters that
// decide a compiled expression's pool size, result width and result decimals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expr/work_area_access.h"

namespace payquill::expr {

inline constexpr int kMaxTextLength = 255;
inline constexpr int kLexerBufferSize = 256;  // the lexer reads positions 1 to 256
inline constexpr int kMaxIdentifier = 80;
inline constexpr int kMaxAlias = 10;
inline constexpr int kMaxNumericLiteral = 80;
inline constexpr int kLiteralBufferSize = 512;
inline constexpr int kDecimalsNotSet = 19;
inline constexpr int kDefaultDecimals = 2;
inline constexpr int kAliasSearchAreas = 32;  // aliases are looked up in areas 1 to 32

struct LexToken {
  int kind = 0;              // token number (op_codes.h) or a single character's code
  double number = 0;         // numeric constant
  std::string_view literal;  // character constant (inside the lexer's literal buffer)
  int fieldNo = 0;           // field references
  int area = 0;              // alias field references
};

class Lexer {
 public:
  // `text` is cut at the first character with code 0 or 255 and at 256 characters.
  Lexer(std::string_view text, const WorkAreaAccess& areas);

  LexToken Next();

  // The text the lexer reads (after the cuts above).
  std::string_view text() const { return text_; }
  // Characters consumed so far (reading the end of input counts as one).
  int consumed() const { return consumed_; }

  int poolCounter() const { return poolCounter_; }
  int runningWidth() const { return runningWidth_; }
  int runningDecimals() const { return runningDecimals_; }

 private:
  int Peek(int ahead = 0) const;
  int Get();
  LexToken Identifier();
  LexToken NumericLiteral();
  LexToken StringLiteral(char quote);
  bool ResolveField(const std::string& word, LexToken& token, FieldInfo& field);
  bool NextNonBlankIsParen() const;
  void CountField(const FieldInfo& field);
  void CountWord();

  std::string text_;
  const WorkAreaAccess& areas_;
  int pos_ = 0;                 // index of the next character
  int consumed_ = 0;            // characters consumed, the end of input included
  std::vector<char> literals_;  // the literal buffer (stable: reserved at construction)
  int poolCounter_ = 0;
  int runningWidth_ = 0;
  int runningDecimals_ = kDecimalsNotSet;
};

// Field type letter -> the type tag of its value (F counts as N); 0 for letters that are
// not field types of the expression language.
int FieldTypeTag(char type);

}  // namespace payquill::expr
