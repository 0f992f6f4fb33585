// TKsField: definition, position in the field list, display properties.
#include "table/field.h"

#include <algorithm>

#include "engine/field_slot.h"
#include "table/component_layer.h"
#include "table/data_set.h"

namespace payquill {

std::uint16_t FieldBufferSize(char fieldType, std::uint8_t width, std::uint8_t decimals) {
  switch (fieldType) {
    case 'C':
      // One extra byte for the length. The sum is an int, so width 255 gives 256 instead of
      // wrapping to 0.
      return static_cast<std::uint16_t>(width + 1);
    case 'D':
      return 11;
    case 'F':
    case 'N':
      return decimals > 0 ? 6 : 4;
    case 'L':
      return 1;
    case 'M':
      return 4;
    default:
      return 0;
  }
}

// The buffer size is computed from the parameters, not the members: members are initialised in
// declaration order, and decimals_ comes after bufferSize_, so it holds no value yet at that
// point.
TKsField::TKsField(TKsDataSet* dataSet, std::string fieldName, char fieldType, std::uint8_t width,
                   std::uint8_t decimals, std::uint8_t* variable)
    : dataSet_(dataSet),
      fieldName_(std::move(fieldName)),
      fieldType_(fieldType),
      width_(width),
      bufferSize_(FieldBufferSize(fieldType, width, decimals)),
      decimals_(decimals),
      variable_(variable) {}

std::uint8_t* TKsField::ActiveValue() const {
  if (dataSet_ == nullptr) return nullptr;
  std::uint8_t* buffer = dataSet_->ActiveBuffer();
  return buffer != nullptr ? buffer + offset_ : nullptr;
}

void TKsField::SetDisplayWidth(std::int32_t width) {
  if (width == displayWidth_) return;
  displayWidth_ = width;
  if (dataSet_ != nullptr && dataSet_->Active()) {
    dataSet_->DataEvent(TKsDataEvent::teLayoutChange, 0);
  }
}

std::int32_t TKsField::Index() const {
  if (dataSet_ == nullptr) return -1;
  for (std::int32_t i = 0; i < dataSet_->FieldCount(); ++i) {
    if (dataSet_->Fields(i) == this) return i;
  }
  return -1;
}

void TKsField::SetIndex(std::int32_t index) {
  const std::int32_t current = Index();
  if (current < 0) return;
  // Index() found this field, so the list is not empty and the upper bound is at least 0, as
  // std::clamp needs. With five fields, 9 becomes 4 and -3 becomes 0.
  index = std::clamp(index, 0, dataSet_->FieldCount() - 1);
  if (index == current) return;
  dataSet_->MoveField(current, index);
  if (dataSet_->Active()) dataSet_->DataEvent(TKsDataEvent::teLayoutChange, 0);
  dataSet_->DataEvent(TKsDataEvent::teFieldListChange, 0);
}

void TKsField::Change() {
  if (OnChange) OnChange(*this);
}

bool TKsField::IsBlob() const {
  const std::uint8_t* value = ActiveValue();
  // Without a record buffer the test ends at the null check, before the block number is read.
  return fieldType_ == 'M' && value != nullptr &&
         GetIntSlot(std::span<const std::uint8_t>(value, 4)) < 0;
}

std::int32_t TKsField::DefaultDisplayWidth() const {
  switch (fieldType_) {
    case 'L':
      // The longest of the four words decides, counted in bytes.
      return static_cast<std::int32_t>(
          std::max({YesWord().size(), NoWord().size(), TrueWord().size(), FalseWord().size()}));
    case 'M':
      return 5;
    default:
      return width_;
  }
}

bool TKsField::IsValidChar(char32_t c) const {
  const bool digit = c >= U'0' && c <= U'9';
  switch (fieldType_) {
    case 'F':
    case 'N':
      if (digit || c == U'+' || c == U'-') return true;
      // A plain char may be signed. Going through unsigned char turns a byte such as 0xA0 into 160
      // rather than 0xFFFFFFA0, which would match no typed character.
      return decimals_ > 0 && c == static_cast<char32_t>(static_cast<unsigned char>(
                                       SystemFormats().decimalSeparator));
    case 'D':
      return digit ||
             c == static_cast<char32_t>(static_cast<unsigned char>(SystemFormats().dateSeparator));
    default:
      return true;
  }
}

}  // namespace payquill
