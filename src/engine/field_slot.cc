/*
 * Defines how large each field's slot is and how values are packed into it. FieldSlotSize and the
 * Put and Get pairs depend on each other: a slot has to be sized for the type whose helper is used
 * on it, since the number helpers take a fixed 6 or 4 bytes from its front without checking.
 */
#include "engine/field_slot.h"

#include <algorithm>

#include "engine/coding.h"
#include "engine/real48.h"

namespace payquill {

std::size_t FieldSlotSize(char type, std::uint8_t length, std::uint8_t decimals) {
  switch (type) {
    case 'C':
      return std::size_t{length} + 1;
    case 'D':
      return std::size_t{length} + 3;
    case 'N':
    case 'F':
      return decimals > 0 ? 6 : 4;
    case 'M':
      return 4;
    case 'L':
      return 1;
    default:
      return 0;
  }
}

void PutTextSlot(std::span<std::uint8_t> slot, std::string_view text) {
  if (slot.empty()) return;
  // The length is kept in a single byte, hence the cap at 255 even when the slot has more room.
  const std::size_t n = std::min({text.size(), slot.size() - 1, std::size_t{255}});
  slot[0] = static_cast<std::uint8_t>(n);
  // Same element type on both sides, so this is one library memmove, not a byte loop.
  std::copy_n(text.data(), n, reinterpret_cast<char*>(slot.data() + 1));
}

std::string GetTextSlot(std::span<const std::uint8_t> slot) {
  if (slot.empty()) return {};
  const std::size_t n = std::min<std::size_t>(slot[0], slot.size() - 1);
  return std::string(slot.begin() + 1, slot.begin() + 1 + static_cast<std::ptrdiff_t>(n));
}

void PutRealSlot(std::span<std::uint8_t> slot, double value) {
  const Real48 bytes = EncodeReal48(value);
  std::copy(bytes.begin(), bytes.end(), slot.first<6>().begin());
}

double GetRealSlot(std::span<const std::uint8_t> slot) { return DecodeReal48(slot.first<6>()); }

void PutIntSlot(std::span<std::uint8_t> slot, std::int32_t value) {
  // The cast keeps the bit pattern, so -1 is stored as four FF bytes and GetIntSlot's cast back
  // yields -1 again.
  EncodeFixed32(slot.first<4>(), static_cast<std::uint32_t>(value));
}

std::int32_t GetIntSlot(std::span<const std::uint8_t> slot) {
  return static_cast<std::int32_t>(DecodeFixed32(slot.first<4>()));
}

void PutLogicalSlot(std::span<std::uint8_t> slot, bool value) { slot[0] = value ? 1 : 0; }
bool GetLogicalSlot(std::span<const std::uint8_t> slot) { return slot[0] != 0; }

}  // namespace payquill
