// The built-in functions of the evaluator's stack machine: the date functions and the text
// functions (the numeric ones are operators in evaluator.cc).
#include <algorithm>
#include <cstring>

#include "engine/date_text.h"
#include "engine/engine.h"
#include "expr/date_functions.h"
#include "expr/machine.h"
#include "textutil/ascii.h"

namespace payquill::expr {

// The first switch takes the functions that do not fit the common pattern: DTOS writes straight
// into its stack entry, DATE has no argument and CTOD takes a text. They return before the shared
// code, which pops one day number.
void Machine::DateFunction(const CodeNode& node) {
  switch (node.op) {
    case kFnDtos: {
      const double d = PopNumber();
      WorkEntry& w = Allocate(8);
      // The date is written only when the entry really has 8 characters; a shorter one is blanked
      // over the length it has, so nothing lands beyond it.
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
    case kFnDtoc:
      n = WriteDtoc(d, format, buffer);
      break;
    case kFnCdow:
      n = WriteDayName(d, format, buffer);
      break;
    case kFnCmonth:
      n = WriteMonthName(d, format, buffer);
      break;
    case kFnDay:
      PushNumber(DatePartOf(d, DatePart::kDay, format));
      return;
    case kFnMonth:
      PushNumber(DatePartOf(d, DatePart::kMonth, format));
      return;
    case kFnYear:
      PushNumber(DatePartOf(d, DatePart::kYear, format));
      return;
    case kFnDow:
      PushNumber(DatePartOf(d, DatePart::kDayOfWeek, format));
      return;
  }
  PushText(buffer, n);
}

// Arguments come off the stack last one first. The case changes, the trims, LEFT and RIGHT edit
// the text in the top entry; the others pop their arguments and push a new value. The 512-byte
// buffer lets STUFF join two texts of 255 characters before the push.
void Machine::TextFunction(const CodeNode& node) {
  char buffer[2 * kMaxTextValue + 2];
  switch (node.op) {
    // In place on the top entry.
    case kFnUpper:
    case kFnLower: {
      WorkEntry& w = Top();
      const bool up = node.op == kFnUpper;
      for (int i = 0; i < w.length; ++i)
        w.text[i] = up ? AsciiUpper(w.text[i]) : AsciiLower(w.text[i]);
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
      // A negative count keeps nothing, and one beyond the length keeps the whole text. RIGHT of
      // "abcde" with 2 moves the bytes from offset 3 to the front and then cuts the length to 2.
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
      // Past this test at least one character remains from start on: for "abcdef", 5, 10 that is 6
      // - 4 = 2, giving "ef". A start raised to 1 above does not shorten count.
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
      // For "abcdef" with start 3 and count 2, at is 2 and removed is 2, which gives "ab", r,
      // "ef". A count of 0 or less deletes nothing, so r is just inserted.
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
      // The last copy may be partial: "abcd" fits 63 times (252 characters) and then adds "abc" to
      // reach 255. The length test keeps an empty text from looping up to times for nothing.
      for (int i = 0; i < times && c.length > 0 && n < kMaxTextValue; ++i) {
        const int len = std::min(c.length, kMaxTextValue - n);
        std::memcpy(buffer + n, c.data, len);
        n += len;
      }
      PushText(buffer, n);
      return;
    }
    case kFnSpace:
      PushBlanks(TruncToInt(PopNumber()));
      return;
    case kFnChr: {
      // The remainder keeps the sign of the code, so negative ones are shifted up below: 321 gives
      // 65 and -1 gives 255. A result of 0 is pushed as an empty text.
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
      // An optional argument is on the stack only if it was given, so argCount decides what to
      // pop; popping too much would take values belonging to the surrounding expression.
      if (node.argCount >= 3) decimals = PopNumber();
      if (node.argCount >= 2) width = PopNumber();
      const double value = PopNumber();
      const int n = FormatStr(value, width, decimals, buffer);
      PushText(buffer, n);
      return;
    }
  }
  // Every case above returns, so only an unhandled operation gets here. Its arguments are dropped
  // and a 0 takes their place, leaving one result on the stack as a function should.
  SetError(356, "Unknown data type (none of \"C\",\"N\",\"F\",\"L\",\"D\"or\"M\") [PARSER/PopWD]");
  sp_ = std::max(sp_ - node.argCount, 0);
  PushNumber(0);
}

}  // namespace payquill::expr
