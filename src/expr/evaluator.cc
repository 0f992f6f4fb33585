// The evaluator: a stack machine over the postfix code list.
//
// Work stack: entries preallocated to the deepest stack the code reaches, reused by every
// evaluation. String pool: one block with a top offset that starts at the base; a pushed
// text is copied to the top and each entry remembers the top before its push (`mark`), so a
// pop gives the space back in stack order and a C or M result always starts at the base.
// Nothing here allocates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/date_text.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "expr/date_functions.h"
#include "expr/expr.h"
#include "expr/expr_access.h"
#include "expr/expr_module.h"
#include "expr/op_codes.h"
#include "expr/text_functions.h"

namespace payquill {
namespace {

using namespace expr;

constexpr double kDivideByZeroResult = 1.0E250;

struct Text {
  const char* data;
  int length;
  std::string_view view() const { return {data, static_cast<std::size_t>(length)}; }
};

int Compare(Text a, Text b) {
  const int n = std::min(a.length, b.length);
  const int c = n == 0 ? 0 : std::memcmp(a.data, b.data, n);  // unsigned bytes
  if (c != 0) return c;
  return a.length - b.length;
}

bool Equal(Text a, Text b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// `=` on texts: left begins with right; an empty right never matches.
bool BeginsWith(Text left, Text right) {
  return right.length > 0 && right.length <= left.length &&
         std::memcmp(left.data, right.data, right.length) == 0;
}

// Position (from 1) of `needle` in `hay`; 0 when absent or the needle is empty.
int Find(Text needle, Text hay) {
  if (needle.length == 0) return 0;
  const auto at = hay.view().find(needle.view());
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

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
    // pool is full (its last byte holds the terminator).
    WorkEntry& w = stack_[sp_ - 1];
    const int room = static_cast<int>(end_ - top_) - 1;
    const int n = std::min({static_cast<int>(line.size()), kMaxTextValue, room});
    if (n <= 0) return false;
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

void Machine::Step(const CodeNode& node) {
  switch (node.op) {
    case kOpPushConst:
      switch (node.constType) {
        case kTagC: PushText(node.text, node.textLength); return;
        case kTagN:
        case kTagD: PushNumber(node.number, node.constType); return;
        case kTagL: {
          WorkEntry& w = stack_[sp_++];
          w.type = kTagL;
          w.logical = node.integer;
          return;
        }
      }
      SetError(356, "Unknown data type (none of \"C\",\"N\",\"F\",\"L\",\"D\"or\"M\") [PARSER/PushSD]");
      PushNumber(0);
      return;

    case kFieldC:
    case kFieldN:
    case kFieldL:
    case kFieldD:
    case kFieldM: {
      const std::int32_t fieldNo = PopLogical();
      PushField(kTagC + (node.op - kFieldC), areas_.CurrentArea(), fieldNo);
      return;
    }
    case kAliasFieldC:
    case kAliasFieldN:
    case kAliasFieldL:
    case kAliasFieldD:
    case kAliasFieldM: {
      const std::int32_t area = PopLogical();
      const std::int32_t fieldNo = PopLogical();
      PushField(kTagC + (node.op - kAliasFieldC), area, fieldNo);
      return;
    }

    // --- Arithmetic ---------------------------------------------------------------------
    case kAddNN:
    case kAddND:
    case kAddDN: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(l + r, node.op == kAddNN ? kTagN : kTagD);
      return;
    }
    case kSubNN:
    case kSubDN:
    case kSubDD: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(l - r, node.op == kSubDN ? kTagD : kTagN);
      return;
    }
    case kMulNN: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(l * r);
      return;
    }
    case kDivNN: {
      const double r = PopNumber();
      const double l = PopNumber();
      if (r == 0) {
        SetError(358, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
        PushNumber(kDivideByZeroResult);
      } else {
        PushNumber(l / r);
      }
      return;
    }
    case kPowNN: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(l > 0 ? std::exp(r * std::log(l)) : std::pow(l, r));
      return;
    }
    case kNegate: PushNumber(-PopNumber()); return;

    case kAddCC: {
      const Text r = PopText();
      const Text l = PopText();
      PushConcat(l, r);
      return;
    }
    case kSubCC: {
      // Left without its trailing blanks, then right, then the blanks taken from left.
      const Text r = PopText();
      Text l = PopText();
      const int full = l.length;
      while (l.length > 0 && l.data[l.length - 1] == ' ') --l.length;
      PushConcat(l, r, full - l.length);
      return;
    }

    // --- Comparisons --------------------------------------------------------------------
    case kEqNN:
    case kEqDD:
    case kGtNN:
    case kGtDD:
    case kLtNN:
    case kLtDD:
    case kNeNN:
    case kNeDD:
    case kLeNN:
    case kLeDD:
    case kGeNN:
    case kGeDD: {
      const double r = PopNumber();
      const double l = PopNumber();
      bool v = false;
      switch (node.op) {
        case kEqNN:
        case kEqDD: v = l == r; break;
        case kGtNN:
        case kGtDD: v = l > r; break;
        case kLtNN:
        case kLtDD: v = l < r; break;
        case kNeNN:
        case kNeDD: v = l != r; break;
        case kLeNN:
        case kLeDD: v = !(l > r); break;
        default: v = !(l < r); break;
      }
      PushLogical(v);
      return;
    }
    case kEqCC:
    case kExactEqCC:
    case kContainedCC:
    case kGtCC:
    case kLtCC:
    case kNeCC:
    case kLeCC:
    case kGeCC: {
      const Text r = PopText();
      const Text l = PopText();
      bool v = false;
      switch (node.op) {
        case kEqCC: v = BeginsWith(l, r); break;
        case kExactEqCC: v = Equal(l, r); break;
        case kNeCC: v = !Equal(l, r); break;
        case kContainedCC: v = Find(l, r) != 0; break;
        case kGtCC: v = Compare(l, r) > 0; break;
        case kLtCC: v = Compare(l, r) < 0; break;
        case kLeCC: v = Compare(l, r) <= 0; break;
        default: v = Compare(l, r) >= 0; break;
      }
      PushLogical(v);
      return;
    }
    case kEqLL:
    case kNeLL: {
      const bool r = PopLogical() != 0;
      const bool l = PopLogical() != 0;
      PushLogical(node.op == kEqLL ? l == r : l != r);
      return;
    }
    case kOr:
    case kAnd: {
      const bool r = PopLogical() != 0;
      const bool l = PopLogical() != 0;
      PushLogical(node.op == kOr ? (l || r) : (l && r));
      return;
    }
    case kNot: PushLogical(PopLogical() == 0); return;

    // --- Numeric functions --------------------------------------------------------------
    case kFnAbs: PushNumber(std::fabs(PopNumber())); return;
    case kFnInt: PushNumber(std::trunc(PopNumber())); return;
    case kFnMax:
    case kFnMin: {
      const WorkEntry& re = stack_[sp_ - 1];
      const int tag = re.type;
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(node.op == kFnMax ? (l > r ? l : r) : (l < r ? l : r), tag);
      return;
    }
    case kFnMod: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(TruncatedMod(l, r));
      return;
    }
    case kFnRound: {
      const double d = PopNumber();
      const double n = PopNumber();
      PushNumber(CutToDecimals(n, d));
      return;
    }
    case kFnRecno: PushNumber(areas_.RecNo(areas_.CurrentArea())); return;
    case kFnDeleted: PushLogical(areas_.IsDeleted(areas_.CurrentArea())); return;
    case kFnAsc: {
      const Text t = PopText();
      PushNumber(t.length > 0 ? static_cast<unsigned char>(t.data[0]) : 0);
      return;
    }
    case kFnAt: {
      const Text hay = PopText();
      const Text needle = PopText();
      PushNumber(Find(needle, hay));
      return;
    }
    case kFnLen: PushNumber(PopText().length); return;
    case kFnVal: {
      Text t = PopText();
      PushNumber(ParseDecimal(t.view()));
      return;
    }
  }
  if (node.op == kFnCdow || node.op == kFnCmonth || node.op == kFnCtod || node.op == kFnDate ||
      node.op == kFnDay || node.op == kFnDow || node.op == kFnDtoc || node.op == kFnDtos ||
      node.op == kFnMonth || node.op == kFnYear) {
    DateFunction(node);
  } else {
    TextFunction(node);
  }
}

void Machine::DateFunction(const CodeNode& node) {
  switch (node.op) {
    case kFnDtos: {
      const double d = PopNumber();
      WorkEntry& w = Allocate(8);
      if (w.length == 8) {
        WriteDtos(d, w.text);
      } else {
        std::memset(w.text, ' ', w.length);
      }
      Close(w);
      return;
    }
    case kFnDate: {
      const platform::LocalDate today = TheEngine().env().Today();
      PushNumber(DayNumberFromDate(today.year, today.month, today.day), kTagD);
      return;
    }
    case kFnCtod: {
      const Text t = PopText();
      PushNumber(DateTextToDayNumber(t.view().substr(0, 10)), kTagD);
      return;
    }
  }
  const double d = PopNumber();
  const DateFormat format = CurrentDateFormat();
  char buffer[16];
  int n = 0;
  switch (node.op) {
    case kFnDtoc: n = WriteDtoc(d, format, buffer); break;
    case kFnCdow: n = WriteDayName(d, format, buffer); break;
    case kFnCmonth: n = WriteMonthName(d, format, buffer); break;
    case kFnDay: PushNumber(DatePartOf(d, DatePart::kDay, format)); return;
    case kFnMonth: PushNumber(DatePartOf(d, DatePart::kMonth, format)); return;
    case kFnYear: PushNumber(DatePartOf(d, DatePart::kYear, format)); return;
    case kFnDow: PushNumber(DatePartOf(d, DatePart::kDayOfWeek, format)); return;
  }
  PushText(buffer, n);
}

void Machine::TextFunction(const CodeNode& node) {
  char buffer[2 * kMaxTextValue + 2];
  switch (node.op) {
    // In place on the top entry.
    case kFnUpper:
    case kFnLower: {
      WorkEntry& w = Top();
      const char from = node.op == kFnUpper ? 'a' : 'A';
      const int shift = node.op == kFnUpper ? 'A' - 'a' : 'a' - 'A';
      for (int i = 0; i < w.length; ++i) {
        const char c = w.text[i];
        if (c >= from && c <= from + 25) w.text[i] = static_cast<char>(c + shift);
      }
      return;
    }
    case kFnTrim:
    case kFnRtrim: {
      WorkEntry& w = Top();
      while (w.length > 0 && w.text[w.length - 1] == ' ') --w.length;
      w.text[w.length] = '\0';
      return;
    }
    case kFnLtrim: {
      WorkEntry& w = Top();
      int skip = 0;
      while (skip < w.length && w.text[skip] == ' ') ++skip;
      std::memmove(w.text, w.text + skip, w.length - skip);
      w.length = static_cast<std::uint16_t>(w.length - skip);
      w.text[w.length] = '\0';
      return;
    }
    case kFnLeft:
    case kFnRight: {
      const int n = TruncToInt(PopNumber());
      WorkEntry& w = Top();
      const int keep = std::clamp(n, 0, static_cast<int>(w.length));
      if (node.op == kFnRight) std::memmove(w.text, w.text + (w.length - keep), keep);
      w.length = static_cast<std::uint16_t>(keep);
      w.text[w.length] = '\0';
      return;
    }

    case kFnSubstr: {
      const int count = TruncToInt(PopNumber());
      const int start = std::max(TruncToInt(PopNumber()), 1);
      const Text t = PopText();
      if (start > t.length || count <= 0) {
        PushText(t.data, 0);
      } else {
        PushText(t.data + (start - 1), std::min(count, t.length - (start - 1)));
      }
      return;
    }
    case kFnStuff: {
      const Text r = PopText();
      const int count = TruncToInt(PopNumber());
      const int start = TruncToInt(PopNumber());
      const Text c = PopText();
      int n = 0;
      auto put = [&](const char* p, int len) {
        len = std::max(0, std::min(len, static_cast<int>(sizeof buffer) - n));
        std::memcpy(buffer + n, p, len);
        n += len;
      };
      // Where r goes: at the front for start below 1, at the end beyond the end.
      const int at = std::clamp(start - 1, 0, static_cast<int>(c.length));
      // What is deleted: only when start lies in 1..length, cut to the end of c.
      const bool deletes = start >= 1 && start <= c.length;
      const int removed = deletes ? std::clamp(count, 0, c.length - at) : 0;
      put(c.data, at);
      put(r.data, r.length);
      put(c.data + at + removed, c.length - at - removed);
      PushText(buffer, n);
      return;
    }
    case kFnIif: {
      const Text c2 = PopText();
      const Text c1 = PopText();
      const bool l = PopLogical() != 0;
      const Text& chosen = l ? c1 : c2;
      PushText(chosen.data, chosen.length);
      return;
    }
    case kFnReplicate: {
      const int times = TruncToInt(PopNumber());
      const Text c = PopText();
      int n = 0;
      for (int i = 0; i < times && c.length > 0 && n < kMaxTextValue; ++i) {
        const int len = std::min(c.length, kMaxTextValue - n);
        std::memcpy(buffer + n, c.data, len);
        n += len;
      }
      PushText(buffer, n);
      return;
    }
    case kFnSpace: PushBlanks(TruncToInt(PopNumber())); return;
    case kFnChr: {
      const int code = TruncToInt(PopNumber()) % 256;
      buffer[0] = static_cast<char>(code < 0 ? code + 256 : code);
      PushText(buffer, buffer[0] == '\0' ? 0 : 1);
      return;
    }
    case kFnSoundex: {
      const Text t = PopText();
      Soundex(t.view(), buffer);
      PushText(buffer, kSoundexLength);
      return;
    }
    case kFnStr: {
      double width = 10;
      double decimals = 0;
      if (node.argCount >= 3) decimals = PopNumber();
      if (node.argCount >= 2) width = PopNumber();
      const double value = PopNumber();
      const int n = FormatStr(value, width, decimals, buffer);
      PushText(buffer, n);
      return;
    }
  }
  SetError(356, "Unknown data type (none of \"C\",\"N\",\"F\",\"L\",\"D\"or\"M\") [PARSER/PopWD]");
  sp_ = std::max(sp_ - node.argCount, 0);
  PushNumber(0);
}

}  // namespace

const void* Evaluate(TExprRec* expr) {
  if (expr == nullptr) return nullptr;
  Machine machine(*expr, expr::Areas());
  machine.Run();
  return expr->resultLocation();
}

}  // namespace payquill
