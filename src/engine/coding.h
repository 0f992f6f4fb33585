// Fixed-width little-endian integers in byte buffers, as every file format of the engine
// stores them. Shifts only, never casts, so the result is the same on any host.
// The spans are fixed-size: a caller slices them out of a buffer whose length it checked.
#pragma once

#include <cstdint>
#include <span>

namespace payquill {

inline void EncodeFixed16(std::span<std::uint8_t, 2> dst, std::uint16_t v) {
  dst[0] = static_cast<std::uint8_t>(v);
  dst[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void EncodeFixed32(std::span<std::uint8_t, 4> dst, std::uint32_t v) {
  dst[0] = static_cast<std::uint8_t>(v);
  dst[1] = static_cast<std::uint8_t>(v >> 8);
  dst[2] = static_cast<std::uint8_t>(v >> 16);
  dst[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint16_t DecodeFixed16(std::span<const std::uint8_t, 2> src) {
  return static_cast<std::uint16_t>(src[0] | (src[1] << 8));
}

inline std::uint32_t DecodeFixed32(std::span<const std::uint8_t, 4> src) {
  return static_cast<std::uint32_t>(src[0]) | (static_cast<std::uint32_t>(src[1]) << 8) |
         (static_cast<std::uint32_t>(src[2]) << 16) | (static_cast<std::uint32_t>(src[3]) << 24);
}

}  // namespace payquill
