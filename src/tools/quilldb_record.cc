#include "tools/quilldb_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "engine/date_text.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/number_text.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"
#include "platform/cp437.h"

namespace payquill::tools {
namespace {

// Puts one JSON value into field n's slot (not an M field); false with *why set when it does
// not fit.
bool PutValue(int n, const JsonValue& value, std::string* why) {
  const auto slot = FieldAddress(n);
  const char type = FieldType(n);
  const int len = CurrentArea()->dbf.fields[static_cast<std::size_t>(n - 1)].length;
  const int dec = FieldDec(n);
  const bool isNull = std::holds_alternative<JsonNull>(value);
  switch (type) {
    case 'C': {
      if (isNull) return true;
      const auto* s = std::get_if<std::string>(&value);
      if (s == nullptr) return *why = "a text is expected", false;
      const std::string oem = platform::Utf8ToCp437(*s);
      if (oem.size() > static_cast<std::size_t>(len)) {
        return *why = "text longer than " + std::to_string(len) + " characters", false;
      }
      PutTextSlot(slot, oem);
      return true;
    }
    case 'N':
    case 'F': {
      if (isNull) return true;
      const auto* num = std::get_if<JsonNumber>(&value);
      if (num == nullptr) return *why = "a number is expected", false;
      if (dec > 0) {
        if (FormatNumberField(num->value, len, dec).front() == '*') {
          return *why = "number too wide for the field", false;
        }
        PutRealSlot(slot, num->value);
      } else {
        if (num->value != std::floor(num->value) || std::fabs(num->value) > 2147483647.0 ||
            FormatIntegerField(static_cast<std::int64_t>(num->value), len).front() == '*') {
          return *why = "a whole number that fits the field is expected", false;
        }
        PutIntSlot(slot, static_cast<std::int32_t>(num->value));
      }
      return true;
    }
    case 'D': {
      if (isNull) return true;
      const auto* s = std::get_if<std::string>(&value);
      if (s == nullptr) return *why = "a date \"YYYY-MM-DD\" is expected", false;
      if (s->empty()) return true;
      int y = 0, m = 0, d = 0;
      char extra = 0;
      if (s->size() != 10 || std::sscanf(s->c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 ||
          (*s)[4] != '-' || (*s)[7] != '-' || !IsValidDate(y, m, d)) {
        return *why = "a date \"YYYY-MM-DD\" is expected", false;
      }
      std::string text = *s;
      text[4] = text[7] = '.';
      PutTextSlot(slot, text);
      return true;
    }
    case 'L': {
      if (isNull) return true;
      const auto* b = std::get_if<bool>(&value);
      if (b == nullptr) return *why = "true or false is expected", false;
      PutLogicalSlot(slot, *b);
      return true;
    }
    default:
      return *why = "unknown field type", false;
  }
}

// The lines of an M value: CR LF, a lone CR and a lone LF each end a line, as a user means
// them. Nothing (and *why set) when the value is not a text or has too many lines; null
// gives no lines and *isNull.
std::optional<MemoLines> MemoOf(const JsonValue& value, bool* isNull, std::string* why) {
  *isNull = std::holds_alternative<JsonNull>(value);
  if (*isNull) return MemoLines{};
  const auto* s = std::get_if<std::string>(&value);
  if (s == nullptr) return *why = "a text is expected", std::nullopt;
  MemoLines lines;
  std::string text;
  const std::string oem = platform::Utf8ToCp437(*s);
  for (std::size_t i = 0; i < oem.size(); ++i) {
    if (oem[i] != '\r' && oem[i] != '\n') {
      text.push_back(oem[i]);
      continue;
    }
    if (oem[i] == '\r' && i + 1 < oem.size() && oem[i + 1] == '\n') ++i;
    lines.push_back({std::move(text), LineEnd::kHard});
    text.clear();
  }
  if (!text.empty()) lines.push_back({std::move(text), LineEnd::kNone});
  if (lines.size() > kMaxMemoLines) return *why = "more than 1024 lines", std::nullopt;
  return lines;
}

}  // namespace

bool PutRecordObject(const JsonObject& object, std::string* why) {
  struct Memo {
    int field;
    const std::string* name;
    MemoLines lines;
  };
  std::vector<Memo> memos;
  for (const auto& [name, value] : object) {
    if (name == "_recno") continue;
    if (name == "_deleted") {
      const auto* b = std::get_if<bool>(&value);
      if (b == nullptr) return *why = "_deleted must be true or false", false;
      FieldAddress(0)[0] = *b ? 1 : 0;
      continue;
    }
    const int n = name.size() <= 10 ? FieldNo(name) : 0;
    if (n == 0) return *why = "no field " + name, false;
    if (FieldType(n) == 'M') {
      bool isNull = false;
      auto lines = MemoOf(value, &isNull, why);
      if (!lines) return *why = name + ": " + *why, false;
      if (!isNull) memos.push_back({n, &name, std::move(*lines)});
      continue;
    }
    if (!PutValue(n, value, why)) return *why = name + ": " + *why, false;
  }
  for (const Memo& m : memos) {
    const auto slot = FieldAddress(m.field);
    // Always a new memo: the record's old text stays whole until the record is written.
    std::int32_t block = 0;
    if (!EditMemo(*CurrentArea(), m.lines, 0, &block)) {
      return *why = *m.name + ": " + ErrorMsg() + " (" + ErrorText(ErrorCode()) + ")", false;
    }
    PutIntSlot(slot, block);
  }
  return true;
}

}  // namespace payquill::tools
