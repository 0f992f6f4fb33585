/*
 * Cuts expression text into tokens and, in the same pass, counts what the compiled expression will
 * need. Next skips blanks and branches on the first character to a word, number, string or
 * operator. Words are tried as fields of the work areas before they are looked up as keywords.
 * Pool bytes, width and decimals change as tokens are read, so the counters are complete only once
 * the whole text has been consumed.
 */
#include "expr/lexer.h"

#include <algorithm>
#include <charconv>

#include "expr/keywords.h"
#include "expr/op_codes.h"
#include "textutil/ascii.h"

namespace payquill::expr {
namespace {

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
LexToken Tok(int kind) {
  LexToken token;
  token.kind = kind;
  return token;
}

// The lexer reads characters as int (Peek gives -1 at the end); only ASCII letters change.
int Upper(int c) { return c >= 0 && c <= 127 ? AsciiUpper(static_cast<char>(c)) : c; }

// Field token for a type tag: plain form 321.., alias form 326...
int FieldToken(int tag, bool alias) {
  // The offsets rely on both token blocks keeping the order C, N, L, D, M: an N field gives 322 in
  // plain form and 327 through an alias.
  int base = alias ? kAliasFieldC : kFieldC;
  switch (tag) {
    case kTagC:
      return base;
    case kTagN:
      return base + 1;
    case kTagL:
      return base + 2;
    case kTagD:
      return base + 3;
    case kTagM:
      return base + 4;
  }
  return 0;
}

}  // namespace

int FieldTypeTag(char type) {
  switch (type) {
    case 'C':
      return kTagC;
    case 'N':
    case 'F':
      return kTagN;
    case 'L':
      return kTagL;
    case 'D':
      return kTagD;
    case 'M':
      return kTagM;
  }
  return 0;
}

Lexer::Lexer(std::string_view text, const WorkAreaAccess& areas) : areas_(areas) {
  text = text.substr(0, kLexerBufferSize);
  const auto end = std::find_if(text.begin(), text.end(), [](char c) {
    return c == '\0' || static_cast<unsigned char>(c) == 0xFF;
  });
  text_.assign(text.begin(), end);
  literals_.reserve(kLiteralBufferSize);
}

int Lexer::Peek(int ahead) const {
  const int i = pos_ + ahead;
  // The cast keeps bytes from 128 up positive, so none of them can be mistaken for the -1 that
  // marks the end.
  return i < static_cast<int>(text_.size()) ? static_cast<unsigned char>(text_[i]) : -1;
}

int Lexer::Get() {
  // Counts even at the end of the text, where pos_ stands still, so consumed_ can run ahead of
  // pos_.
  ++consumed_;
  if (pos_ < static_cast<int>(text_.size())) return static_cast<unsigned char>(text_[pos_++]);
  return -1;
}

LexToken Lexer::Next() {
  while (Peek() == ' ' || Peek() == '\t') Get();
  const int c = Peek();
  if (c < 0) {
    Get();
    return Tok(kTokEnd);
  }
  // A dot starts a word because the dotted keywords come this way, so a number has to begin with a
  // digit.
  if (IsLetter(c) || c == '_' || c == '.') return Identifier();
  if (IsDigit(c)) return NumericLiteral();
  if (c == '"' || c == '\'') return StringLiteral(static_cast<char>(c));
  Get();
  switch (c) {
    case '*':
      if (Peek() == '*') {
        Get();
        return Tok('^');
      }
      return Tok('*');
    case '=':
      if (Peek() == '=') {
        Get();
        return Tok(kTokExactEqual);
      }
      return Tok('=');
    case '<':
      if (Peek() == '>') {
        Get();
        return Tok(kTokNotEqual);
      }
      if (Peek() == '=') {
        Get();
        return Tok(kTokLessEqual);
      }
      return Tok('<');
    case '>':
      if (Peek() == '=') {
        Get();
        return Tok(kTokGreaterEqual);
      }
      return Tok('>');
    case '#':
      return Tok(kTokNotEqual);
    case '$':
      return Tok(kTokContained);
  }
  return Tok(c);
}

LexToken Lexer::Identifier() {
  std::string word;
  auto take = [&](int ch) {
    // Characters past the limit are still consumed, so the next token starts after the whole word.
    if (static_cast<int>(word.size()) < kMaxIdentifier)
      word.push_back(static_cast<char>(Upper(ch)));
  };
  while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_' || Peek() == '.') take(Get());
  // Both characters are checked before either is taken, so that A-B remains a subtraction.
  if (Peek() == '-' && Peek(1) == '>') {
    take(Get());
    take(Get());
    while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_') take(Get());
  }
  LexToken token;
  FieldInfo field;
  // A field wins over a keyword of the same name unless a parenthesis follows: with a field LEFT,
  // "LEFT" reads the field and "LEFT (X,2)" calls the function.
  if (ResolveField(word, token, field) && !NextNonBlankIsParen()) {
    CountField(field);
    return token;
  }
  CountWord();
  if (const Keyword* k = FindKeyword(word)) {
    poolCounter_ += k->poolBytes;
    // ResolveField may have filled the token before the parenthesis ruled the field out, so its
    // field number is wiped.
    token = {};
    token.kind = k->token;
    return token;
  }
  return Tok(kTokUnknownWord);
}

bool Lexer::ResolveField(const std::string& word, LexToken& token, FieldInfo& field) {
  auto findField = [&](int area, std::string_view name) -> bool {
    const int count = areas_.FieldCount(area);
    for (int n = 1; n <= count; ++n) {
      const FieldInfo info = areas_.Field(area, n);
      const int tag = FieldTypeTag(info.type);
      // Fields of an unsupported type are passed over as if absent; among equal names the lowest
      // field number wins.
      if (tag == 0 || AsciiUpper(info.name) != name) continue;
      token = {};
      token.kind = FieldToken(tag, false);
      token.fieldNo = n;
      field = info;
      return true;
    }
    return false;
  };

  const auto arrow = word.find("->");
  if (arrow != std::string::npos) {
    const std::string_view alias =
        std::string_view(word).substr(0, std::min<size_t>(arrow, kMaxAlias));
    const std::string_view name = std::string_view(word).substr(arrow + 2);
    for (int area = 1; area <= kAliasSearchAreas; ++area) {
      if (!areas_.IsOpen(area)) continue;
      // Both sides are cut to ten characters, so TRANSACTION01->X matches an area whose alias is
      // TRANSACTIO.
      if (AsciiUpper(areas_.Alias(area).substr(0, kMaxAlias)) != alias) continue;
      // The first open work area with the alias decides, found field or not.
      if (!findField(area, name)) return false;
      // findField has set the plain field token; the alias form replaces it and carries the area
      // along.
      token.kind = FieldToken(FieldTypeTag(field.type), true);
      token.area = area;
      return true;
    }
    return false;
  }
  const int current = areas_.CurrentArea();
  return areas_.IsOpen(current) && findField(current, word);
}

bool Lexer::NextNonBlankIsParen() const {
  int i = 0;
  while (Peek(i) == ' ' || Peek(i) == '\t') ++i;
  return Peek(i) == '(';
}

void Lexer::CountField(const FieldInfo& field) {
  // The width is that of the latest field, not a sum.
  runningWidth_ = field.length;
  const int tag = FieldTypeTag(field.type);
  if (tag == kTagC) poolCounter_ += field.length + 1;
  if (tag == kTagN) {
    // Only a numeric field that comes before any other counted word or number keeps its own
    // decimals. With two fields of 4 decimals, A*B sets 4 at A and falls back to 2 at B.
    runningDecimals_ = runningDecimals_ == kDecimalsNotSet ? field.decimals : kDefaultDecimals;
  }
}

void Lexer::CountWord() {
  // A keyword, unknown word or constant discards the width of an earlier field: AMT*2 ends with
  // width 0, while 2*AMT ends with the width of AMT.
  runningWidth_ = 0;
  runningDecimals_ = kDefaultDecimals;
}

LexToken Lexer::NumericLiteral() {
  std::string digits;
  while (IsDigit(Peek()) || Peek() == '.' || Peek() == 'E' || Peek() == 'e') {
    const int ch = Get();
    if (static_cast<int>(digits.size()) < kMaxNumericLiteral)
      digits.push_back(static_cast<char>(Upper(ch)));
  }
  CountWord();
  LexToken token = Tok(kTokNumConst);
  // The longest leading well-formed number: "1.2.3" is 1.2 and "1E" is 1.
  double value = 0;
  // On a value out of range from_chars leaves its target alone, so 1E999 yields the initial 0.
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  token.number = value;
  return token;
}

// There is no escape character; a quote of one kind can only appear inside a literal delimited by
// the other.
LexToken Lexer::StringLiteral(char quote) {
  Get();
  const int start = pos_;
  while (Peek() >= 0 && Peek() != static_cast<unsigned char>(quote)) Get();
  if (Peek() < 0) {
    // Unterminated: the input ends here.
    Get();
    return Tok(kTokEnd);
  }
  const std::string_view body = std::string_view(text_).substr(start, pos_ - start);
  Get();  // the closing quote
  CountWord();
  // Each literal takes its characters and a terminator in the literal buffer; what does not
  // fit is dropped.
  const int room = kLiteralBufferSize - static_cast<int>(literals_.size()) - 1;
  const std::string_view kept = body.substr(0, std::max(0, std::min<int>(room, body.size())));
  const std::size_t offset = literals_.size();
  if (room >= 0) {
    literals_.insert(literals_.end(), kept.begin(), kept.end());
    literals_.push_back('\0');
  }
  poolCounter_ += static_cast<int>(kept.size()) + 1;
  LexToken token = Tok(kTokCharConst);
  token.literal =
      room >= 0 ? std::string_view(literals_.data() + offset, kept.size()) : std::string_view();
  return token;
}

}  // namespace payquill::expr
