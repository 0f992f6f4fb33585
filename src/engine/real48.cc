/*
 * Converts doubles to 6-byte reals and back. EncodeReal48 splits a value into exponent and
 * fraction, and Pack lays them out as bytes; DecodeReal48 reverses this. Exponent byte 0 is
 * reserved for zero, so encoded nonzero results use 1 to 255.
 */
#include "engine/real48.h"

#include <cmath>

namespace payquill {
namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

Real48 Pack(int exponent, std::uint64_t fraction, bool negative) {
  Real48 out{};
  out[0] = static_cast<std::uint8_t>(exponent);
  const std::uint64_t bits = (fraction & kFractionMask) | (std::uint64_t{negative} << 39);
  for (int i = 0; i < 5; ++i) out[1 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return out;
}

}  // namespace

Real48 EncodeReal48(double value) {
  if (std::isnan(value) || value == 0.0) return Real48{};
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return Pack(255, kFractionMask, negative);
  int e = 0;
  const double m = std::frexp(std::fabs(value), &e);  // |value| = m * 2^e, m in [0.5, 1)
  // |value| = (2m) * 2^(e-1), 2m in [1, 2): exponent byte = e - 1 + bias.
  int exponent = e - 1 + kBias;
  // For 10.0, frexp gives 0.625 and e = 4, so the exponent byte is 132 and the fraction 0.25 *
  // 2^39 = 2^37.
  auto fraction =
      static_cast<std::uint64_t>(std::llround(std::ldexp(2.0 * m - 1.0, kFractionBits)));
  if (fraction > kFractionMask) {  // rounded up to the next power of two
    fraction = 0;
    ++exponent;
  }
  // Tested after the rounding carry, which can lift exponent 0 to 1 or 255 to 256.
  if (exponent < 1) return Real48{};
  if (exponent > 255) return Pack(255, kFractionMask, negative);
  return Pack(exponent, fraction, negative);
}

double DecodeReal48(std::span<const std::uint8_t, 6> bytes) {
  if (bytes[0] == 0) return 0.0;
  std::uint64_t bits = 0;
  // Widened first, since shifting a promoted 32-bit int by 32 is undefined.
  for (int i = 0; i < 5; ++i) bits |= std::uint64_t{bytes[1 + i]} << (8 * i);
  const double mantissa =
      1.0 + std::ldexp(static_cast<double>(bits & kFractionMask), -kFractionBits);
  const double magnitude = std::ldexp(mantissa, bytes[0] - kBias);
  return (bits >> 39) & 1 ? -magnitude : magnitude;
}

double MaxReal48() {
  const Real48 max = Pack(255, kFractionMask, false);
  return DecodeReal48(max);
}

}  // namespace payquill
