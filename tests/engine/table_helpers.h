// Helpers shared by the work-area tests and the lock helper program: creating tables and
// reading and writing field-buffer slots of the current work area by field name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/dbf_create.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/work_area.h"

namespace payquill::testing {

inline bool CreateTable(const std::string& path, std::vector<TFieldDesc> fields) {
  TDbfHandle h;
  SetErrorCode(0);
  CreateDbf(h, path, fields);
  return ErrorCode() == 0;
}

inline void SetC(std::string_view field, std::string_view text) {
  PutTextSlot(FieldAddress(FieldNo(field)), text);
}
inline std::string GetC(std::string_view field) {
  return GetTextSlot(FieldAddress(FieldNo(field)));
}
inline void SetInt(std::string_view field, std::int32_t v) {
  PutIntSlot(FieldAddress(FieldNo(field)), v);
}
inline std::int32_t GetInt(std::string_view field) {
  return GetIntSlot(FieldAddress(FieldNo(field)));
}
inline void SetReal(std::string_view field, double v) {
  PutRealSlot(FieldAddress(FieldNo(field)), v);
}
inline double GetReal(std::string_view field) { return GetRealSlot(FieldAddress(FieldNo(field))); }
inline void SetL(std::string_view field, bool v) {
  PutLogicalSlot(FieldAddress(FieldNo(field)), v);
}
inline bool GetL(std::string_view field) { return GetLogicalSlot(FieldAddress(FieldNo(field))); }

}  // namespace payquill::testing
