// Reading and writing the slots of a field buffer (the typed copy of the current record):
//
//   type              slot size             content
//   C                 length + 1            length byte, then the text
//   D                 length + 3 (11)       length byte, then date text of up to 10 chars
//   N, F, decimals    6                     48-bit real (real48.h)
//   N, F, no dec.; M  4                     signed 32-bit integer, little-endian
//   L                 1                     0 false, 1 true
//
// Byte 0 of a field buffer is the deleted mark (0 or 1); slots follow in field order.
// Every helper takes the slot as a span and never reads or writes outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace payquill {

// Slot size of a field of the given type letter (upper case), length and decimals;
// 0 for an unknown type.
std::size_t FieldSlotSize(char type, std::uint8_t length, std::uint8_t decimals);

// Length-prefixed text (C and D slots). Writes at most slot.size() - 1 characters (and at
// most 255); the rest of the slot is left alone. Reading clips the length byte to the slot.
void PutTextSlot(std::span<std::uint8_t> slot, std::string_view text);
std::string GetTextSlot(std::span<const std::uint8_t> slot);

// 48-bit real slot (REQUIRES: slot.size() >= 6).
void PutRealSlot(std::span<std::uint8_t> slot, double value);
double GetRealSlot(std::span<const std::uint8_t> slot);

// Signed 32-bit integer slot (REQUIRES: slot.size() >= 4).
void PutIntSlot(std::span<std::uint8_t> slot, std::int32_t value);
std::int32_t GetIntSlot(std::span<const std::uint8_t> slot);

// Logical slot (REQUIRES: slot.size() >= 1).
void PutLogicalSlot(std::span<std::uint8_t> slot, bool value);
bool GetLogicalSlot(std::span<const std::uint8_t> slot);

}  // namespace payquill
