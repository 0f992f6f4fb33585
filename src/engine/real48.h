// The 6-byte real of the field buffer's N and F slots with decimals.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     exponent, biased by 129; 0 means the value 0 (the other bytes are ignored)
//   1       5     mantissa: 39 fraction bits, least significant byte first, below an
//                 implied leading 1; bit 7 of byte 5 is the sign (1 = negative)
//
// value = (-1)^sign * (1 + fraction / 2^39) * 2^(exponent - 129)
// The format keeps about 12 significant decimal digits; its range is about 2.9e-39 to
// 1.7e38. Encoding rounds to the nearest fraction, flushes smaller magnitudes (and NaN)
// to 0 and saturates larger ones (and infinities) at the largest value of the sign.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace payquill {

using Real48 = std::array<std::uint8_t, 6>;

Real48 EncodeReal48(double value);
double DecodeReal48(std::span<const std::uint8_t, 6> bytes);

// The largest magnitude the format holds.
double MaxReal48();

}  // namespace payquill
