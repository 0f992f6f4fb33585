// TKsField: values as text and memo lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/field_slot.h"
#include "platform/cp437.h"
#include "table/component_layer.h"
#include "table/data_set.h"
#include "table/data_source.h"
#include "table/field.h"
#include "table/field_date_text.h"
#include "textutil/ascii.h"
#include "textutil/decimal_text.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

bool Contains(std::string_view text, std::string_view word) {
  return !word.empty() && text.find(word) != std::string_view::npos;
}

// The value formatted with the pattern "0.00…" (`decimals` zeros), with the system's
// decimal separator.
std::string FormatFixed(double value, int decimals) {
  // Half away from zero on the shortest form, as a person reads the value; never "-0.00".
  std::string out = std::isfinite(value) ? RoundedDecimalText(value, decimals) : "0";
  std::replace(out.begin(), out.end(), '.', SystemFormats().decimalSeparator);
  return out;
}

// True when `text` is a number as a person types one, which the number conversion then
// cleans (CleanNumberText): digits, at most one decimal separator, and besides them only
// blanks, signs, "$" and thousands separators; at least one digit, or nothing but blanks
// (stored as 0). Letters and any other character make it no number.
bool IsNumberText(std::string_view text, const TKsSystemFormats& formats) {
  bool digit = false;
  bool blank = true;
  int separators = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == formats.decimalSeparator) {
      ++separators;
    } else if (c != ' ' && c != '+' && c != '-' && c != '$' && c != formats.thousandSeparator) {
      return false;
    }
    if (c != ' ') blank = false;
  }
  return blank || (digit && separators <= 1);
}

}  // namespace

std::string TKsField::GetAsText() const {
  const std::uint8_t* value = ActiveValue();
  if (value == nullptr) return {};
  const std::span<const std::uint8_t> slot(value, bufferSize_);
  switch (fieldType_) {
    case 'C':
      return TrimRightText(platform::Cp437ToUtf8(GetTextSlot(slot)));
    case 'D':
      return GetTextSlot(slot);
    case 'F':
    case 'N':
      if (decimals_ > 0)
        return TrimLeftText(TrimRightText(FormatFixed(GetRealSlot(slot), decimals_)));
      return std::to_string(GetIntSlot(slot));
    case 'L':
      return GetLogicalSlot(slot) ? TrueWord() : FalseWord();
    case 'M': {
      const std::int32_t block = GetIntSlot(slot);
      if (block == 0) return "none";
      return block < 0 ? "BLOB" : "MEMO";
    }
    default:
      return {};
  }
}

bool TKsField::CheckFieldNumberText(std::string_view text) const {
  if (IsNumberText(text, SystemFormats())) return true;
  ShowKsWarning(57621, {text.substr(0, 40), fieldName_});
  return false;
}

bool TKsField::CheckFieldDateText(std::string_view text) const {
  if (DateTextToValue(BlankDateText(text)).has_value()) return true;
  ShowKsWarning(57619, {text.substr(0, 10), fieldName_});
  return false;
}

void TKsField::SetAsText(std::string_view text) {
  std::uint8_t* value = ActiveValue();
  if (value == nullptr) return;  // closed data set: there is no record to set
  const std::span<std::uint8_t> slot(value, bufferSize_);
  const char decimalSeparator = SystemFormats().decimalSeparator;
  switch (fieldType_) {
    case 'C':
      PutTextSlot(slot, platform::Utf8ToCp437(platform::Utf8Prefix(text, width_)));
      break;
    case 'D':
      if (CheckFieldDateText(text)) PutTextSlot(slot, NormalizeDateText(text));
      break;
    case 'F':
    case 'N':
      // A text that is no number is refused, never stored as 0.
      if (!CheckFieldNumberText(text)) break;
      if (decimals_ > 0) {
        PutRealSlot(slot, TextToReal(text, decimalSeparator));
      } else {
        PutIntSlot(slot, TextToInteger(text, decimalSeparator));
      }
      break;
    case 'L': {
      const std::string lower = AsciiLower(text);
      PutLogicalSlot(slot, Contains(lower, AsciiLower(TrueWord())) ||
                               Contains(lower, AsciiLower(YesWord())) || Contains(lower, ".t."));
      break;
    }
    default:  // M: the memo is set through SetLines
      break;
  }
  if (variable_ != nullptr) std::memcpy(variable_, value, bufferSize_);
  dataSet_->DataEvent(TKsDataEvent::teFieldChange, FieldInfo(this));
}

const std::vector<std::string>& TKsField::GetLines() {
  if (fieldType_ != 'M') {
    lines_.clear();
    RaiseKsError(57347, {fieldName_});
  }
  const std::uint8_t* value = ActiveValue();
  const std::int32_t block =
      value != nullptr ? GetIntSlot(std::span<const std::uint8_t>(value, bufferSize_)) : 0;
  lines_.clear();
  if (dataSet_ != nullptr && dataSet_->DataSource() != nullptr) {
    dataSet_->DataSource()->GetMemo(block, lines_);
  }
  for (std::string& line : lines_) line = platform::Cp437ToUtf8(line);
  return lines_;
}

void TKsField::SetLines(const std::vector<std::string>& lines) {
  if (fieldType_ != 'M') RaiseKsError(57347, {fieldName_});
  // The field keeps the lines as given (window character set); the table gets them in CP437.
  lines_ = lines;
  std::vector<std::string> oem;
  oem.reserve(lines.size());
  for (const std::string& line : lines) oem.push_back(platform::Utf8ToCp437(line));
  dataSet_->DataSource()->GetMField(fieldName_, oem);
  if (std::uint8_t* value = ActiveValue(); value != nullptr && variable_ != nullptr) {
    std::memcpy(value, variable_, bufferSize_);
  }
  dataSet_->DataEvent(TKsDataEvent::teFieldChange, FieldInfo(this));
}

}  // namespace payquill
