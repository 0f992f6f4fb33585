// The evaluator's stack machine over the postfix code list (internal to src/expr).
//
// Work stack: entries preallocated to the deepest stack the code reaches, reused by every
// evaluation. String pool: one block with a top offset that starts at the base; a pushed
// text is copied to the top and each entry remembers the top before its push (`mark`), so a
// pop gives the space back in stack order and a C or M result always starts at the base.
// Nothing here allocates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/error.h"
#include "expr/expr.h"
#include "expr/expr_access.h"
#include "expr/op_codes.h"
#include "expr/text_functions.h"
#include "expr/work_area_access.h"

namespace payquill::expr {

inline constexpr double kDivideByZeroResult = 1.0E250;

struct Text {
  const char* data;
  int length;
  std::string_view view() const { return {data, static_cast<std::size_t>(length)}; }
};

inline int Compare(Text a, Text b) {
  const int n = std::min(a.length, b.length);
  const int c = n == 0 ? 0 : std::memcmp(a.data, b.data, n);  // unsigned bytes
  if (c != 0) return c;
  return a.length - b.length;
}

inline bool Equal(Text a, Text b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// `=` on texts: left begins with right; an empty right never matches.
inline bool BeginsWith(Text left, Text right) {
  return right.length > 0 && right.length <= left.length &&
         std::memcmp(left.data, right.data, right.length) == 0;
}

// Position (from 1) of `needle` in `hay`; 0 when absent or the needle is empty.
inline int Find(Text needle, Text hay) {
  if (needle.length == 0) return 0;
  const auto at = hay.view().find(needle.view());
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// One evaluation of one expression: Run() executes the code list from the first node to the
// end node. Operators and field reads are in evaluator.cc, the built-in functions in
// machine_functions.cc.
class Machine final : public MemoLineSink {
 public:
  Machine(TExprRec& e, const WorkAreaAccess& areas)
      : code_(ExprAccess::code(e).data()),
        stack_(ExprAccess::workStack(e).data()),
        base_(ExprAccess::pool(e).get()),
        end_(base_ + ExprAccess::poolSize(e)),
        top_(base_),
        overflow_(ExprAccess::overflowText(e)),
        areas_(areas) {}

  void Run() {
    for (const CodeNode* node = code_; node->op != kOpEnd; ++node) Step(*node);
  }

  bool Line(std::string_view line) override {
    // Memo lines go to the pool without line breaks, each cut at 255 characters, until the
    // pool is full (its last byte holds the terminator). An empty line adds nothing and the
    // lines after it still come: only a full pool ends the copy.
    WorkEntry& w = stack_[sp_ - 1];
    const int room = static_cast<int>(end_ - top_) - 1;
    if (room <= 0) return false;
    const int n = std::min({static_cast<int>(line.size()), kMaxTextValue, room});
    std::memcpy(top_, line.data(), n);
    top_ += n;
    *top_ = '\0';
    w.length = static_cast<std::uint16_t>(top_ - w.text);
    return top_ + 1 < end_;
  }

 private:
  // --- Work stack --------------------------------------------------------------------------
  void PushNumber(double v, int tag = kTagN) {
    WorkEntry& w = stack_[sp_++];
    w.type = tag;
    w.number = v;
  }
  void PushLogical(bool v) {
    WorkEntry& w = stack_[sp_++];
    w.type = kTagL;
    w.logical = v ? 1 : 0;
  }
  double PopNumber() { return stack_[--sp_].number; }
  std::int32_t PopLogical() { return stack_[--sp_].logical; }
  Text PopText() {
    const WorkEntry& w = stack_[--sp_];
    top_ = base_ + w.mark;
    return {w.text, w.length};
  }
  WorkEntry& Top() { return stack_[sp_ - 1]; }

  // Starts a text entry at the pool top with room for `length` characters (cut to 255 and to
  // the pool, which reports an overflow). Returns the entry; write the characters into
  // w.text, then call Close(w).
  WorkEntry& Allocate(int length) {
    WorkEntry& w = stack_[sp_++];
    w.type = kTagC;
    w.mark = static_cast<std::uint16_t>(top_ - base_);
    length = std::min(length, kMaxTextValue);
    const int room = static_cast<int>(end_ - top_);
    if (length + 1 > room) {
      SetError(354, "Working pool overflow [PARSER/Allocate]");
      if (room <= 0) {
        overflow_[0] = '\0';
        w.text = overflow_;
        w.length = 0;
        return w;
      }
      length = room - 1;
    }
    w.text = top_;
    w.length = static_cast<std::uint16_t>(length);
    return w;
  }
  void Close(WorkEntry& w) {
    w.text[w.length] = '\0';
    if (w.text != overflow_) top_ = w.text + w.length + 1;
  }
  // Pushes a copy of `length` bytes (which may lie in the pool at or above the top).
  void PushText(const char* data, int length) {
    WorkEntry& w = Allocate(length);
    if (w.length > 0) std::memmove(w.text, data, w.length);
    Close(w);
  }
  // Pushes a text made of `a` followed by `b`; both may lie in the pool at or above the top,
  // `b` after `a`.
  void PushConcat(Text a, Text b, int trailingBlanks = 0) {
    const int total = a.length + b.length + trailingBlanks;
    WorkEntry& w = Allocate(total);
    const int na = std::min(a.length, static_cast<int>(w.length));
    const int nb = std::min(b.length, static_cast<int>(w.length) - na);
    if (na > 0) std::memmove(w.text, a.data, na);
    if (nb > 0) std::memmove(w.text + na, b.data, nb);
    const int nc = w.length - na - nb;
    if (nc > 0) std::memset(w.text + na + nb, ' ', nc);
    Close(w);
  }
  void PushBlanks(int length) {
    WorkEntry& w = Allocate(std::max(length, 0));
    std::memset(w.text, ' ', w.length);
    Close(w);
  }

  // --- Fields ------------------------------------------------------------------------------
  void PushField(int kind, int area, int fieldNo) {
    const FieldBytes f = areas_.ReadField(area, fieldNo);
    switch (kind) {
      case kTagC:
        if (f.blank) {
          PushBlanks(f.length);
        } else {
          PushText(f.bytes.data(), static_cast<int>(f.bytes.size()));
        }
        return;
      case kTagN:
        PushNumber(f.blank ? 0.0 : ParseDecimal(f.bytes));
        return;
      case kTagL: {
        const char c = f.blank || f.bytes.empty() ? ' ' : f.bytes[0];
        PushLogical(c == 'Y' || c == 'y' || c == 'T' || c == 't');
        return;
      }
      case kTagD:
        PushNumber(f.blank ? 0.0 : StoredDateToDayNumber(f.bytes.substr(0, 8)), kTagD);
        return;
      case kTagM: {
        WorkEntry& w = Allocate(0);
        w.type = kTagM;
        Close(w);
        top_ = w.text;  // the memo's lines are appended from here
        const std::int32_t block = f.blank ? 0 : TruncToInt(ParseDecimal(f.bytes));
        if (block != 0 && w.text != overflow_) areas_.ReadMemo(area, block, *this);
        if (w.text != overflow_) top_ = w.text + w.length + 1;
        return;
      }
    }
  }

  // --- One operation -----------------------------------------------------------------------
  void Step(const CodeNode& node);
  void TextFunction(const CodeNode& node);
  void DateFunction(const CodeNode& node);

  const CodeNode* code_;
  WorkEntry* stack_;
  int sp_ = 0;
  char* base_;
  char* end_;
  char* top_;
  char* overflow_;
  const WorkAreaAccess& areas_;
};

}  // namespace payquill::expr
