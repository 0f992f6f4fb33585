/*
 * Checks the conversion between double and the six-byte Real48, and the slots that hold field
 * values in a buffer. Exact byte patterns pin down the stored layout, and round trips, range
 * limits and rounding cover the arithmetic. The slot test then writes values of each kind into one
 * small buffer and reads them back.
 */
#include "engine/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/field_slot.h"

namespace payquill {
namespace {

// The first byte is the exponent, with 0x81 for values from 1 up to 2; the last holds the sign in
// its top bit and the highest fraction bits below it. 10.0 is 1.25 * 2^3, so the exponent is 0x84
// and the fraction .25 gives 0x20.
TEST(Real48Test, EncodesKnownValuesToExactBytes) {
  struct Case {
    double value;
    Real48 bytes;
  };
  const Case cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},         {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},  {2.0, {0x82, 0, 0, 0, 0, 0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},      {1.5, {0x81, 0, 0, 0, 0, 0x40}},
      {10.0, {0x84, 0, 0, 0, 0, 0x20}},  {-3.0, {0x82, 0, 0, 0, 0, 0xC0}},
      {100.0, {0x87, 0, 0, 0, 0, 0x48}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeReal48(c.value), c.bytes) << c.value;
    EXPECT_EQ(DecodeReal48(c.bytes), c.value) << c.value;
  }
}

TEST(Real48Test, RoundTripsWithinTheFormatsPrecision) {
  const double values[] = {1234.56,  -1234.56,         0.01, 99999999.99, 123456789012.0, 1e-30,
                           -7.25e20, 3.14159265358979, 0.1,  1e37,        2.5e-38};
  for (double v : values) {
    const Real48 bytes = EncodeReal48(v);
    const double back = DecodeReal48(bytes);
    // 39 fraction bits: relative error at most 2^-40.
    EXPECT_LE(std::fabs(back - v), std::fabs(v) * std::ldexp(1.0, -40)) << v;
    EXPECT_EQ(EncodeReal48(back), bytes) << "decode then encode is exact: " << v;
  }
}

TEST(Real48Test, ExponentZeroIsZeroWhateverTheMantissa) {
  const Real48 bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DecodeReal48(bytes), 0.0);
  EXPECT_EQ(EncodeReal48(-0.0), Real48{}) << "negative zero is stored as exponent 0";
}

// Values too small to store and NaN become zero; values too large, infinity included, become the
// largest number of the same sign.
TEST(Real48Test, OutOfRangeValuesFlushOrSaturate) {
  EXPECT_EQ(EncodeReal48(1e-40), Real48{});
  EXPECT_EQ(EncodeReal48(std::numeric_limits<double>::quiet_NaN()), Real48{});
  EXPECT_EQ(DecodeReal48(EncodeReal48(1e300)), MaxReal48());
  EXPECT_EQ(DecodeReal48(EncodeReal48(-std::numeric_limits<double>::infinity())), -MaxReal48());
  EXPECT_GT(MaxReal48(), 1.7e38);
  EXPECT_LT(MaxReal48(), 1.8e38);
}

TEST(Real48Test, RoundingUpCarriesIntoTheExponent) {
  // Just below 2: the fraction rounds up to 2^39 and must become 2.0 exactly.
  const double v = 2.0 - std::ldexp(1.0, -45);
  // Stored values between 1 and 2 are 2^-39 apart and v is only 2^-45 below 2, so 2.0 is the
  // nearest one.
  EXPECT_EQ(DecodeReal48(EncodeReal48(v)), 2.0);
}

TEST(FieldSlotTest, SlotsHoldTheirValuesAndStayInside) {
  EXPECT_EQ(FieldSlotSize('C', 20, 0), 21u);
  EXPECT_EQ(FieldSlotSize('D', 8, 0), 11u);
  // The decimals choose the slot of a number: with decimals a six-byte real, without them a
  // four-byte integer.
  EXPECT_EQ(FieldSlotSize('N', 10, 2), 6u);
  EXPECT_EQ(FieldSlotSize('F', 10, 0), 4u);
  EXPECT_EQ(FieldSlotSize('M', 10, 0), 4u);
  EXPECT_EQ(FieldSlotSize('L', 1, 0), 1u);
  EXPECT_EQ(FieldSlotSize('X', 1, 0), 0u);

  std::vector<std::uint8_t> buf(8, 0xEE);
  // A slot of 6 bytes has one for the length and five for text, so "abcdefg" is cut to "abcde".
  PutTextSlot(std::span(buf).first(6), "abcdefg");
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[6], 0xEE) << "nothing written past the slot";
  EXPECT_EQ(GetTextSlot(std::span(buf).first(6)), "abcde");
  buf[0] = 200;  // a hostile length byte is clipped to the slot
  EXPECT_EQ(GetTextSlot(std::span(buf).first(6)).size(), 5u);

  // Integers are stored lowest byte first: -2 is 0xFFFFFFFE, so byte 0 is 0xFE.
  PutIntSlot(buf, -2);
  EXPECT_EQ(buf[0], 0xFE);
  EXPECT_EQ(buf[3], 0xFF);
  EXPECT_EQ(GetIntSlot(buf), -2);
  PutIntSlot(buf, 0x01020304);
  EXPECT_EQ(buf[0], 0x04);
  EXPECT_EQ(buf[3], 0x01);

  PutRealSlot(buf, 1234.5);
  EXPECT_EQ(GetRealSlot(buf), 1234.5);
  PutLogicalSlot(buf, true);
  EXPECT_TRUE(GetLogicalSlot(buf));
}

}  // namespace
}  // namespace payquill
