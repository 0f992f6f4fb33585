// TKsDataSet: the field list and the transfer of values between the work area's field buffer
// and record buffers.
#include <algorithm>
#include <cstring>

#include "table/data_set.h"
#include "table/field.h"
#include "table/ks_messages.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

constexpr std::size_t kMaxFieldName = 10;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

bool IsValidFieldName(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

// Checks run in order and the first failure raises before anything is created:
// empty name 57349, duplicate 57350, bad name 57351, unknown type 57352.
TKsField* TKsDataSet::AddField(std::string_view rawName, char type, std::uint8_t* variable,
                               std::uint8_t decimals, std::uint8_t width) {
  std::string name = AsciiLower(TrimControls(rawName));
  if (name.empty()) RaiseKsError(57349);
  if (FindField(name) != nullptr) RaiseKsError(57350, {name});
  std::replace(name.begin(), name.end(), ' ', '_');
  if (!IsValidFieldName(name)) RaiseKsError(57351, {name});

  const char upper = AsciiUpper(type);
  switch (upper) {
    case 'C':
      if (width == 0) width = 1;
      decimals = 0;
      break;
    case 'D':
      width = 8;
      decimals = 0;
      break;
    case 'F':
    case 'N':
      if (width > 19) width = 19;
      if (width == 0) width = 1;
      if (width < 2) {
        decimals = 0;
      } else if (decimals > width - 2) {
        decimals = static_cast<std::uint8_t>(width - 2);
      }
      break;
    case 'L':
      width = 1;
      decimals = 0;
      break;
    case 'M':
      width = 10;
      decimals = 0;
      break;
    default:
      RaiseKsError(57352, {std::string_view(&type, 1), name});
  }

  std::string fieldName = name.substr(0, kMaxFieldName);
  // The stored name is what lookups see: two definitions that become the same stored name
  // ("pay date" and "pay_date", or two long names sharing their first 10 characters) would
  // make the second field unreachable by name.
  if (FindField(fieldName) != nullptr) RaiseKsError(57350, {fieldName});
  fields_.push_back(
      std::make_unique<TKsField>(this, std::move(fieldName), upper, width, decimals, variable));
  return fields_.back().get();
}

void TKsDataSet::DestroyFields() {
  while (!fields_.empty()) fields_.pop_back();  // from the last to the first
}

TKsField* TKsDataSet::Fields(std::int32_t index) const {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return fields_[static_cast<std::size_t>(index)].get();
}

TKsField* TKsDataSet::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    if (SameName(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TKsField* TKsDataSet::FieldByName(std::string_view name) const {
  TKsField* field = FindField(name);
  if (field == nullptr) RaiseKsError(57348, {name});
  return field;
}

void TKsDataSet::MoveField(std::int32_t from, std::int32_t to) {
  auto field = std::move(fields_[static_cast<std::size_t>(from)]);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + to, std::move(field));
}

void TKsDataSet::AssignOffsets() {
  std::uint32_t offset = 1;  // after the deleted mark
  for (const auto& field : fields_) {
    field->SetOffset(static_cast<std::uint16_t>(offset));
    offset += field->BufferSize();
  }
}

std::uint16_t TKsDataSet::RecordDataSize() const {
  std::uint32_t size = 0;
  for (const auto& field : fields_) size += field->BufferSize();
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(size, 0xFFFF));
}

bool TKsDataSet::HasPlace(const TKsField& field) const {
  return field.Offset() >= 1 && field.Offset() + field.BufferSize() <= positionFlagOffset_;
}

void TKsDataSet::LoadBuffer(std::uint8_t* buffer) {
  if (buffer == nullptr) return;
  for (const auto& field : fields_) {
    if (field->Variable() != nullptr && HasPlace(*field)) {
      std::memcpy(buffer + field->Offset(), field->Variable(), field->BufferSize());
    }
  }
}

void TKsDataSet::StoreBuffer(const std::uint8_t* buffer) {
  if (buffer == nullptr) return;
  for (const auto& field : fields_) {
    if (field->Variable() != nullptr && HasPlace(*field)) {
      std::memcpy(field->Variable(), buffer + field->Offset(), field->BufferSize());
    }
  }
}

}  // namespace payquill
