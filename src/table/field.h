// TKsField: one field of the open table as the data set and data-aware controls see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/data_event.h"

namespace payquill {

// Value formats, alike in a record buffer (at Offset()) and in the field's slot of the work
// area's field buffer (at Variable()):
//   type                   BufferSize   value
//   C                      Width + 1    length byte, then up to Width characters (CP437)
//   D                      11           length byte, then up to 10 characters: the date as
//                                       text in the engine's current date format
//   F, N with Decimals>0   6            the engine's 48-bit real
//   F, N with Decimals=0   4            signed 32-bit integer, little-endian
//   L                      1            0 false, any other value true
//   M                      4            signed 32-bit memo block number, little-endian:
//                                       0 no memo, negative binary contents
// Texts handed to and from controls are UTF-8; table texts are CP437 (characters without a
// CP437 form are stored as "?").
class TKsField {
 public:
  // Created by TKsDataSet::AddField, which has checked and normalised the definition.
  TKsField(TKsDataSet* dataSet, std::string fieldName, char fieldType, std::uint8_t width,
           std::uint8_t decimals, std::uint8_t* variable);
  virtual ~TKsField() = default;
  TKsField(const TKsField&) = delete;
  TKsField& operator=(const TKsField&) = delete;

  TKsDataSet* DataSet() const { return dataSet_; }
  const std::string& FieldName() const { return fieldName_; }
  char FieldType() const { return fieldType_; }
  std::uint8_t Width() const { return width_; }
  std::uint8_t Decimals() const { return decimals_; }
  // Bytes of the value in a record buffer (16 bits: a C field of width 255 needs 256).
  std::uint16_t BufferSize() const { return bufferSize_; }
  std::uint8_t* Variable() const { return variable_; }
  std::uint16_t Offset() const { return offset_; }
  void SetOffset(std::uint16_t offset) { offset_ = offset; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  std::int32_t DisplayWidth() const { return displayWidth_; }
  // Announces a layout change when the width changes and the data set is open.
  void SetDisplayWidth(std::int32_t width);

  // --- Values of the data set's active record buffer ---
  std::string GetAsText() const;
  // Stores the text into the active record buffer and the field's slot, then sends
  // teFieldChange (marks the data set modified, calls Change, notifies the links). An
  // invalid date is not stored: warning 57619 is shown and teFieldChange still sent. Likewise
  // a number field's text that is no number (IsNumberText: "abc", "1x", two separators) is
  // not stored, with warning 57621.
  void SetAsText(std::string_view text);

  // Memo text as lines (UTF-8). GetLines reads the memo of the active record's block number
  // through the data source; the list stays owned by the field. Both raise 57347 for a
  // field that is not of type M.
  const std::vector<std::string>& GetLines();
  void SetLines(const std::vector<std::string>& lines);
  // A memo field whose block number in the active record buffer is negative.
  bool IsBlob() const;

  std::int32_t DefaultDisplayWidth() const;
  // Whether a typed character is acceptable for the field (numbers, dates); `c` is a
  // Unicode code point.
  bool IsValidChar(char32_t c) const;

  // Position in the data set's field list; -1 without a data set.
  std::int32_t Index() const;
  // Moves the field to position `index` (clamped); announces teLayoutChange (when open) and
  // teFieldListChange.
  void SetIndex(std::int32_t index);

  // Fires OnChange. Called for every teFieldChange of this field.
  virtual void Change();
  TKsFieldNotifyEvent OnChange;

 private:
  // The active record buffer's value bytes, or nullptr while there are no buffers.
  std::uint8_t* ActiveValue() const;
  // Checks a date text for SetAsText; shows warning 57619 when it is not a date.
  bool CheckFieldDateText(std::string_view text) const;
  // Checks a number text for SetAsText; shows warning 57621 when it is not a number.
  bool CheckFieldNumberText(std::string_view text) const;

  std::vector<std::string> lines_;
  TKsDataSet* dataSet_;
  std::string fieldName_;
  char fieldType_;
  std::uint8_t width_;
  std::uint16_t bufferSize_;
  std::uint8_t decimals_;
  std::uint8_t* variable_;
  std::uint16_t offset_ = 0;
  bool visible_ = false;
  std::int32_t displayWidth_ = 0;
};

// Buffer size of a value of the given (upper-case) type, width and decimals; 0 for an
// unknown type.
std::uint16_t FieldBufferSize(char fieldType, std::uint8_t width, std::uint8_t decimals);

}  // namespace payquill
