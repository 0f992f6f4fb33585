#include "app/gradient_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace payquill {
namespace {

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {{0.5, 0},    {1.5, 2},      {2.5, 2},        {3.5, 4},
                        {-0.5, 0},   {-1.5, -2},    {-2.5, -2},      {2.4999, 2},
                        {2.5001, 3}, {129.52, 130}, {-129.52, -130}, {255.0, 255},
                        {0.0, 0},    {-0.2, 0},     {254.5, 254},    {253.5, 254}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
  }
}

TEST(RoundToReal48, KeepsFortySignificantBits) {
  // Values with at most 40 significant bits come back unchanged.
  for (double v : {0.0, 1.0, -3.5, 255.0, 0.125, std::ldexp(1.0, 39) + 1}) {
    EXPECT_EQ(RoundToReal48(v), v) << v;
  }
  // 2^40 + 1 needs 41 bits: the tie goes to the even significand, 2^40.
  EXPECT_EQ(RoundToReal48(std::ldexp(1.0, 40) + 1), std::ldexp(1.0, 40));
  // 2^40 + 3: the tie goes up to 2^40 + 4.
  EXPECT_EQ(RoundToReal48(std::ldexp(1.0, 40) + 3), std::ldexp(1.0, 40) + 4);
  // One tenth is 0.8 x 2^-3; 0.8 x 2^40 = 879609302220.8 rounds up to 879609302221.
  EXPECT_EQ(RoundToReal48(0.1), std::ldexp(879609302221.0, -43));
  EXPECT_GT(RoundToReal48(0.1), 0.1);
}

TEST(BuildGradientTable, BlackToBlueIn64Steps) {
  const std::vector<GradientColor> table = BuildGradientTable({0, 0, 0}, {0, 0, 255}, 64);
  ASSERT_EQ(table.size(), 64u);
  EXPECT_EQ(table[0], (GradientColor{0, 0, 0}));
  EXPECT_EQ(table[63], (GradientColor{0, 0, 255}));
  EXPECT_EQ(table[32], (GradientColor{0, 0, 130}));  // round(255 / 63 * 32) = round(129.52)
  EXPECT_EQ(table[1], (GradientColor{0, 0, 4}));     // round(4.05)
  EXPECT_EQ(table[62], (GradientColor{0, 0, 251}));  // round(250.95)
  for (std::size_t k = 1; k < table.size(); ++k) {
    EXPECT_GE(table[k].blue, table[k - 1].blue) << k;
    EXPECT_EQ(table[k].red, 0) << k;
    EXPECT_EQ(table[k].green, 0) << k;
  }
}

TEST(BuildGradientTable, EndsAreTheStartAndStopColoursForEveryCount) {
  const GradientColor pairs[][2] = {{{0, 0, 0}, {0, 0, 255}},
                                    {{255, 255, 255}, {0, 0, 0}},
                                    {{12, 200, 99}, {250, 3, 100}},
                                    {{7, 7, 7}, {7, 7, 7}}};
  for (int steps : {8, 9, 63, 64, 200, 255, 256}) {
    for (const auto& pair : pairs) {
      const std::vector<GradientColor> table = BuildGradientTable(pair[0], pair[1], steps);
      ASSERT_EQ(table.size(), static_cast<std::size_t>(steps));
      EXPECT_EQ(table.front(), pair[0]) << steps;
      EXPECT_EQ(table.back(), pair[1]) << steps;
    }
  }
}

TEST(BuildGradientTable, HalfStepsRoundToEven) {
  // 0 to 4 in 9 steps: the step is exactly 0.5, so odd entries fall on halves.
  const std::vector<GradientColor> table = BuildGradientTable({0, 0, 0}, {4, 0, 0}, 9);
  const int expected[] = {0, 0, 1, 2, 2, 2, 3, 4, 4};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(table[k].red, expected[k]) << k;
}

TEST(BuildGradientTable, StepIsHeldAtSixByteRealPrecision) {
  // Steps that are not exact binary fractions: at 40 bits, step x k misses the half that
  // exact arithmetic (or a 53-bit double) would land on, which decides the rounding.
  struct Case {
    std::uint8_t stop;
    int steps;
    int k;
    int expected;
  };
  const Case cases[] = {
      {1, 11, 5, 1},   // 1/10 x 5  = 0.5000000000001 -> 1 (a double step gives exactly 0.5 -> 0)
      {3, 11, 5, 2},   // 3/10 x 5  = 1.5000000000009 -> 2
      {1, 21, 10, 1},  // 1/20 x 10 = 0.5000000000001 -> 1
      {7, 41, 20, 3},  // 7/40 x 20 = 3.4999999999991 -> 3
  };
  for (const Case& c : cases) {
    const std::vector<GradientColor> table = BuildGradientTable({0, 0, 0}, {c.stop, 0, 0}, c.steps);
    EXPECT_EQ(table[static_cast<std::size_t>(c.k)].red, c.expected)
        << int{c.stop} << "/" << c.steps - 1 << " x " << c.k;
  }
}

TEST(BuildGradientTable, DescendingChannelsStepDown) {
  const std::vector<GradientColor> table = BuildGradientTable({255, 128, 0}, {0, 128, 255}, 8);
  // step -255/7 = -36.43: entry 1 is 255 - 36 = 219, entry 4 is 255 - round(145.71) = 109.
  EXPECT_EQ(table[1].red, 219);
  EXPECT_EQ(table[4].red, 109);
  EXPECT_EQ(table[4].green, 128);
  EXPECT_EQ(table[4].blue, 146);
}

TEST(GradientBandEdge, BandsShareTheWidthWithoutGapsOrOverlap) {
  // 10 pixels in 4 bands: edges 0, 2.5 -> 2, 5, 7.5 -> 8, 10.
  const int expected[] = {0, 2, 5, 8, 10};
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(GradientBandEdge(k, 10, 4), expected[k]) << k;
  for (int width : {0, 1, 63, 64, 65, 500, 1919}) {
    for (int bands : {8, 64, 256}) {
      EXPECT_EQ(GradientBandEdge(0, width, bands), 0);
      EXPECT_EQ(GradientBandEdge(bands, width, bands), width);
      for (int k = 0; k < bands; ++k) {
        EXPECT_LE(GradientBandEdge(k, width, bands), GradientBandEdge(k + 1, width, bands));
      }
    }
  }
}

}  // namespace
}  // namespace payquill
