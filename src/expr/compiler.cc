/*
 * Turns the text of an expression into postfix code for a stack machine. Compile runs a Parser,
 * which takes tokens from the lexer one at a time and appends code nodes and literal copies
 * straight to the caller's TExprRec. Each parsing method returns the type tag of the value its
 * code leaves on the work stack, and the caller checks types with it. A Failure thrown at any
 * depth ends in Compile, which otherwise goes on to set literal addresses, pool and stack sizes
 * and the result format.
 */
#include "expr/compiler.h"

#include <algorithm>
#include <array>

#include "expr/expr_access.h"
#include "expr/keywords.h"
#include "expr/lexer.h"
#include "expr/op_codes.h"
#include "expr/type_rules.h"

namespace payquill::expr {
namespace {

constexpr std::string_view kSyntaxError = "Syntax error";
constexpr std::string_view kStackOverflow = "Parser_stack_overflow";
constexpr int kMaxPoolSize = 65535;
constexpr int kMemoPoolSize = 256;

struct Failure {
  std::uint16_t code;
  std::string message;
};

bool IsFieldToken(int token) { return token >= kFieldC && token <= kAliasFieldM; }

// The plain and the alias tokens must each run C, N, L, D, M without a gap: kAliasFieldN is 6 past
// kFieldC, and 6 % 5 = 1 picks kTagN.
int FieldTokenTag(int token) {
  static constexpr int kTags[] = {kTagC, kTagN, kTagL, kTagD, kTagM};
  return kTags[(token - kFieldC) % 5];
}

class Parser {
 public:
  Parser(std::string_view text, const WorkAreaAccess& areas, TExprRec& out)
      : lex_(text, areas), code_(ExprAccess::code(out)), constants_(ExprAccess::constants(out)) {}

  // Parses the whole input and emits the code; returns the result type tag.
  int Run() {
    const int type = Expression(1);
    if (Peek().kind != kTokEnd) Fail(kSyntaxError);
    CodeNode end;
    end.op = kOpEnd;
    code_.push_back(end);
    return type;
  }

  const Lexer& lexer() const { return lex_; }
  int maxStackDepth() const { return maxDepth_; }

 private:
  // The lookahead is read only when a decision needs it, as a table-driven parser with
  // default reductions does; this fixes the read position that error windows show.
  const LexToken& Peek() {
    if (!haveToken_) {
      token_ = lex_.Next();
      haveToken_ = true;
    }
    return token_;
  }

  // Shifts the lookahead onto the (modelled) parse stack.
  LexToken Shift() {
    const LexToken token = Peek();
    haveToken_ = false;
    // Each deeper level of the recursive parse shifts a token first, so this limit also bounds the
    // C++ call stack. The depth starts at 1: 149 open parentheses bring it to 150, and the operand
    // inside them is refused.
    if (++parseDepth_ > kParserStackLimit) Fail(kStackOverflow);
    return token;
  }

  // A reduction replaces `symbols` stack entries by one.
  void Reduce(int symbols) { parseDepth_ -= symbols - 1; }

  [[noreturn]] void Fail(std::string_view message) {
    throw Failure{kCodeParseError, ParseErrorText(message, lex_.text(), lex_.consumed())};
  }
  [[noreturn]] void OperatorMismatch(std::string_view name) {
    Fail("PARSER:Type mismatch in expression \"" + std::string(name) + "\"");
  }
  [[noreturn]] void FunctionMismatch(int token) {
    Fail("PARSER:Type mismatch in function \"" + std::string(FunctionName(token)) + "\"");
  }

  // Tracks the depth the work stack will have at run time, from which Compile sizes it: a constant
  // adds one entry, an operation takes argCount and leaves one. 1+2*3 goes through 1, 2, 3, 2, 1,
  // so the maximum is 3.
  void Emit(const CodeNode& node) {
    code_.push_back(node);
    stackDepth_ += node.op == kOpPushConst ? 1 : 1 - node.argCount;
    maxDepth_ = std::max(maxDepth_, stackDepth_);
  }
  void EmitOp(int op, int argCount) {
    CodeNode node;
    node.op = op;
    node.argCount = argCount;
    Emit(node);
  }
  void EmitLogical(std::int32_t value) {
    CodeNode node;
    node.constType = kTagL;
    node.integer = value;
    Emit(node);
  }

  // The right operand takes only operators that bind tighter (precedence + 1), so equal ones group
  // to the left and 8-3-2 is (8-3)-2 = 3. The token that ends the loop stays in the lookahead for
  // the caller.
  int Expression(int minPrecedence) {
    int left = Unary();
    for (;;) {
      const int token = Peek().kind;
      const int precedence = Precedence(token);
      if (precedence == 0 || precedence < minPrecedence) return left;
      Shift();
      const int right = Expression(precedence + 1);
      left = Binary(token, left, right);
    }
  }

  int Binary(int token, int left, int right) {
    const BinaryRow* row = FindBinaryRow(token, left, right);
    if (row == nullptr) OperatorMismatch(OperatorName(token));
    EmitOp(row->op, 2);
    Reduce(3);
    return row->result;
  }

  // Signs and .NOT. apply to the next operand before any binary operator does, so -2 ** 2 squares
  // -2 and gives 4. Unary + checks its operand but emits no code.
  int Unary() {
    const int token = Peek().kind;
    if (token != kTokNot && token != '+' && token != '-') return Primary();
    Shift();
    const int operand = Unary();
    if (token == kTokNot) {
      if (operand != kTagL) OperatorMismatch(".NOT.");
      EmitOp(kNot, 1);
    } else if (token == '-') {
      if (operand != kTagN) OperatorMismatch("Unary -");
      EmitOp(kNegate, 1);
    } else if (operand != kTagN) {
      OperatorMismatch("Unary +");
    }
    Reduce(2);
    return operand;
  }

  int Primary() {
    const int kind = Peek().kind;
    if (kind == '(') {
      Shift();
      const int type = Expression(1);
      if (Peek().kind != ')') Fail(kSyntaxError);
      Shift();
      Reduce(3);
      return type;
    }
    if (FindSignature(kind) != nullptr) return Call(kind);
    if (kind != kTokCharConst && kind != kTokNumConst && kind != kTokTrue && kind != kTokFalse &&
        !IsFieldToken(kind)) {
      Fail(kSyntaxError);
    }
    const LexToken token = Shift();
    CodeNode node;
    switch (kind) {
      case kTokCharConst:
        // The literal's copy is kept in the constant list; its address is set once the
        // list is complete (Compile).
        node.constType = kTagC;
        // The index stands in for the address, because the list can still grow, and growth moves
        // the strings.
        node.integer = static_cast<std::int32_t>(constants_.size());
        node.textLength = static_cast<std::uint16_t>(token.literal.size());
        constants_.emplace_back(token.literal);
        Emit(node);
        return kTagC;
      case kTokNumConst:
        node.constType = kTagN;
        node.number = token.number;
        Emit(node);
        return kTagN;
      case kTokTrue:
      case kTokFalse:
        EmitLogical(kind == kTokTrue ? 1 : 0);
        return kTagL;
    }
    // A field reference: field number (and work-area number), then the field operation.
    EmitLogical(token.fieldNo);
    // The area goes on after the field number, and Step pops them in reverse. Either form leaves
    // one entry, the field's value.
    if (kind >= kAliasFieldC) {
      EmitLogical(token.area);
      EmitOp(kind, 2);
    } else {
      EmitOp(kind, 1);
    }
    return FieldTokenTag(kind);
  }

  int Call(int function) {
    const Signature& sig = *FindSignature(function);
    Shift();
    if (Peek().kind != '(') Fail(kSyntaxError);
    Shift();
    // Holds one tag per argument; count stays within maxArgs, so no signature may allow more than
    // four.
    std::array<int, 4> types{};
    int count = 0;
    if (sig.maxArgs == 0) {
      if (Peek().kind != ')') Fail(kSyntaxError);
      Shift();
    } else {
      for (;;) {
        types[count++] = Expression(1);
        const int kind = Peek().kind;
        if (kind == ',' && count < sig.maxArgs) {
          Shift();
          continue;
        }
        if (kind == ')' && count >= sig.minArgs) {
          Shift();
          break;
        }
        Fail(kSyntaxError);
      }
    }
    int result = sig.result;
    if (function == kFnMax || function == kFnMin) {
      if (types[0] != types[1] || (types[0] != kTagN && types[0] != kTagD)) {
        FunctionMismatch(function);
      }
      result = types[0];
    } else {
      for (int i = 0; i < count; ++i) {
        if (types[i] != sig.args[i]) FunctionMismatch(function);
      }
    }
    EmitOp(function, count);
    // Entries on the parse stack: name, opening parenthesis, arguments, commas, closing
    // parenthesis. Two arguments make 2 + 2 + 1 + 1 = 6, none makes 3.
    Reduce(count == 0 ? 3 : 2 + count + (count - 1) + 1);
    return result;
  }

  Lexer lex_;
  std::vector<CodeNode>& code_;
  std::vector<std::string>& constants_;
  LexToken token_;
  bool haveToken_ = false;
  int parseDepth_ = 1;  // the start state
  int stackDepth_ = 0;
  int maxDepth_ = 0;
};

char TypeLetter(int tag) {
  switch (tag) {
    case kTagC:
      return 'C';
    case kTagN:
      return 'N';
    case kTagL:
      return 'L';
    case kTagD:
      return 'D';
    case kTagM:
      return 'M';
  }
  return 0;
}

}  // namespace

std::string ParseErrorText(std::string_view message, std::string_view text, int consumed) {
  // The window is 51 characters and, from index 50 on, ends with the last one consumed: consumed =
  // 61 gives p = 60, start = 10 and characters 10 to 60. start is held to the text size because
  // substr throws beyond it.
  const int p = std::max(consumed - 1, 0);
  const bool cut = p >= 50;
  const std::size_t start = std::min<std::size_t>(cut ? p - 50 : 0, text.size());
  const std::string_view rest = text.substr(start);
  std::string out = "Error in expression : ";
  out += message;
  out += "\r\n";
  out += cut ? "[..." : "[";
  if (rest.size() > 51) {
    out += rest.substr(0, 51);
    out += "...]";
  } else {
    out += rest;
    out += "]";
  }
  out += "\r\n [AssignExpr]";
  return out;
}

bool Compile(std::string_view text, const WorkAreaAccess& areas, TExprRec& out,
             CompileError& error) {
  Parser parser(text, areas, out);
  int type = 0;
  try {
    type = parser.Run();
  } catch (Failure& failure) {
    error = {failure.code, std::move(failure.message)};
    return false;
  }
  const Lexer& lex = parser.lexer();
  // The lexer reads only the first 256 characters; a longer text that parsed up to there
  // would compile as something else than it says.
  if (text.find_first_of(std::string_view("\0\xFF", 2)) >= kLexerBufferSize &&
      text.size() > kMaxTextLength) {
    // Tested only after a successful parse, so a syntax error in the part that was read is
    // reported instead of the length.
    error = {kCodeParseError,
             ParseErrorText("Expression longer than 255 characters", lex.text(), lex.consumed())};
    return false;
  }

  // Literal copies are complete: point the constant nodes at them.
  auto& constants = ExprAccess::constants(out);
  // From here on the constant list must not change, or these pointers dangle. Logical nodes are
  // passed over because their integer is a value and no index.
  for (CodeNode& node : ExprAccess::code(out)) {
    if (node.op == kOpPushConst && node.constType == kTagC) {
      node.text = constants[node.integer].c_str();
    }
  }
  ExprAccess::source(out).assign(text);

  int poolSize = lex.poolCounter();
  if (type == kTagM) poolSize = kMemoPoolSize;
  // The size is stored in 16 bits, where a larger count would wrap around; 65535 itself is refused
  // as well.
  if (poolSize >= kMaxPoolSize) {
    error = {217, " [AssignExpr]"};
    return false;
  }
  ExprAccess::poolSize(out) = static_cast<std::uint16_t>(poolSize);
  ExprAccess::workStack(out).resize(std::max(parser.maxStackDepth(), 1));

  const char letter = TypeLetter(type);
  ExprAccess::resultType(out) = letter;
  int width = 0;
  int decimals = 0;
  switch (letter) {
    case 'C':
      // A fixed width is reported only when the two lexer counts agree: runningWidth 10 gives 10
      // with poolCounter 11, and 0 with another poolCounter.
      width = lex.poolCounter() == lex.runningWidth() + 1 ? lex.runningWidth() : 0;
      break;
    case 'N':
      decimals =
          lex.runningDecimals() == kDecimalsNotSet ? kDefaultDecimals : lex.runningDecimals();
      // With 2 decimals a running width of 3 is below 4 and becomes 13, while 8 is kept.
      width = lex.runningWidth() < decimals + 2 ? decimals + 11 : lex.runningWidth();
      break;
    case 'D':
      width = 8;
      break;
    case 'L':
      width = 1;
      break;
    case 'M':
      width = poolSize;
      break;
  }
  ExprAccess::resultWidth(out) = static_cast<std::uint16_t>(width);
  ExprAccess::resultDecimals(out) = static_cast<std::uint8_t>(decimals);
  return true;
}

}  // namespace payquill::expr
