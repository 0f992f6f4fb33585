#include "app/gradient_table.h"

#include <cassert>
#include <cmath>

namespace payquill {

namespace {

// Significant bits of the 6-byte real: 39 stored fraction bits and the hidden leading one.
constexpr int kReal48SignificandBits = 40;

// Nearest integral value, halves to the even neighbour, kept in floating point so that values
// beyond the range of int (a 40-bit significand) round exactly too.
double NearestEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0)) return floor + 1;
  return floor;
}

// One channel of entry k: the start value plus the rounded step, wrapped to a byte.
std::uint8_t Channel(std::uint8_t start, double step, int k) {
  const int value = int{start} + RoundHalfEven(step * k);
  return static_cast<std::uint8_t>(value & 0xFF);
}

double Step(std::uint8_t start, std::uint8_t stop, int steps) {
  return RoundToReal48((static_cast<double>(stop) - static_cast<double>(start)) / (steps - 1));
}

}  // namespace

int RoundHalfEven(double value) { return static_cast<int>(NearestEven(value)); }

double RoundToReal48(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  int exponent = 0;
  const double significand = std::frexp(value, &exponent);  // 0.5 <= |significand| < 1
  const double scaled = std::ldexp(significand, kReal48SignificandBits);  // |scaled| < 2^40
  return std::ldexp(NearestEven(scaled), exponent - kReal48SignificandBits);
}

std::vector<GradientColor> BuildGradientTable(GradientColor start, GradientColor stop, int steps) {
  assert(steps >= kMinGradientColors && steps <= kMaxGradientColors);
  const double redStep = Step(start.red, stop.red, steps);
  const double greenStep = Step(start.green, stop.green, steps);
  const double blueStep = Step(start.blue, stop.blue, steps);
  std::vector<GradientColor> table(static_cast<std::size_t>(steps));
  for (int k = 0; k < steps; ++k) {
    table[static_cast<std::size_t>(k)] = {Channel(start.red, redStep, k),
                                          Channel(start.green, greenStep, k),
                                          Channel(start.blue, blueStep, k)};
  }
  return table;
}

int GradientBandEdge(int band, int width, int bands) {
  assert(bands > 0 && band >= 0 && band <= bands && width >= 0);
  return RoundHalfEven(static_cast<double>(band) * width / bands);
}

}  // namespace payquill
