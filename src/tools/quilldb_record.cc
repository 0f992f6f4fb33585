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
      if (StoredDateOfIso(*s).empty()) {
        return *why = "a date \"YYYY-MM-DD\" is expected, not \"" + *s + "\"", false;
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

// The stored text of an M value: the text in code page 437 with its line ends as given,
// except that a line feed alone (not after a CR or a soft return 0x8D) becomes CR LF, the
// line end every reader of memos knows. Nothing (and *why set) when the value is not a text
// or holds a byte that would end the memo's text in this table's memo file (memo_module.h:
// MemoTextStop; such a text could never be read back whole). null gives "" and *isNull.
std::optional<std::string> MemoTextOf(const JsonValue& value, bool* isNull, std::string* why) {
  *isNull = std::holds_alternative<JsonNull>(value);
  if (*isNull) return std::string();
  const auto* s = std::get_if<std::string>(&value);
  if (s == nullptr) return *why = "a text is expected", std::nullopt;
  const std::string oem = platform::Utf8ToCp437(*s);
  std::string text;
  text.reserve(oem.size());
  for (std::size_t i = 0; i < oem.size(); ++i) {
    const bool afterReturn =
        i > 0 && (oem[i - 1] == '\r' || static_cast<std::uint8_t>(oem[i - 1]) == kSoftReturn);
    if (oem[i] == '\n' && !afterReturn) text.push_back('\r');
    text.push_back(oem[i]);
  }
  MemoState* memo = MemoStateOf(*CurrentArea());
  const MemoFormat format = memo != nullptr ? memo->file->format() : MemoFormat::kDbase3;
  if (const std::size_t at = MemoTextStop(text, format); at != std::string::npos) {
    const bool dBase3 = format == MemoFormat::kDbase3;
    *why = std::string("the text holds the character U+00") + (dBase3 ? "1A" : "1F") +
           ", which ends a memo's text in a " + (dBase3 ? "dBASE III" : "dBASE IV") +
           " memo file; it cannot be stored";
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::string StoredDateOfIso(std::string_view text, char separator) {
  if (text.size() != 10 || text[4] != separator || text[7] != separator) return {};
  std::string stored;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return {};
    stored += text[i];
  }
  return IsValidStoredDate(stored) ? stored : std::string();
}

bool PutRecordObject(const JsonObject& object, std::string* why) {
  struct Memo {
    int field;
    const std::string* name;
    std::string text;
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
      auto text = MemoTextOf(value, &isNull, why);
      if (!text) return *why = name + ": " + *why, false;
      if (!isNull) memos.push_back({n, &name, std::move(*text)});
      continue;
    }
    if (!PutValue(n, value, why)) return *why = name + ": " + *why, false;
  }
  for (const Memo& m : memos) {
    const auto slot = FieldAddress(m.field);
    // Always a new memo: the record's old text stays whole until the record is written.
    std::int32_t block = 0;
    if (!StoreMemoText(*CurrentArea(), m.text, 0, &block)) {
      return *why = *m.name + ": " + ErrorMsg() + " (" + ErrorText(ErrorCode()) + ")", false;
    }
    PutIntSlot(slot, block);
  }
  return true;
}

}  // namespace payquill::tools
