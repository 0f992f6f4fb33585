// Colour tables of the gradient caption: the arithmetic that turns a start and a stop colour
// into a fixed number of colour steps, and the band edges that lay those steps across a
// caption. Pure arithmetic, no windowing, so that the exact numbers can be pinned by tests.
#ifndef PAYQUILL_APP_GRADIENT_TABLE_H_
#define PAYQUILL_APP_GRADIENT_TABLE_H_

#include <cstdint>
#include <vector>

namespace payquill {

// Number of colour steps a gradient may have; other counts are refused by the window.
inline constexpr int kMinGradientColors = 8;
inline constexpr int kMaxGradientColors = 256;
inline constexpr int kDefaultGradientColors = 64;

// One colour, 8 bits per channel.
struct GradientColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const GradientColor&, const GradientColor&) = default;
};

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0),
// independently of the floating-point environment's rounding mode.
int RoundHalfEven(double value);

// Rounds `value` to the precision of the 6-byte real the step is kept in: a 40-bit significand
// (39 stored bits and the hidden one), to nearest with halves to even. The step is rounded
// like this before it is multiplied, so a step such as 1/10 gives the same entries as it
// always has (5 x 0.1 is then not exactly one half).
double RoundToReal48(double value);

// Builds `steps` colours from `start` to `stop`. For each channel
//   step    = (stop - start) / (steps - 1), held at 6-byte real precision
//   entry k = (start + RoundHalfEven(step * k)) modulo 256,  0 <= k < steps
// so entry 0 is `start` and entry steps - 1 is `stop`.
// REQUIRES: kMinGradientColors <= steps <= kMaxGradientColors.
std::vector<GradientColor> BuildGradientTable(GradientColor start, GradientColor stop, int steps);

// Left edge, in pixels from the left of the gradient, of band `band` when `bands` bands share
// `width` pixels: RoundHalfEven(band * width / bands). Band k covers [edge(k), edge(k + 1)),
// so edge(bands) == width and no pixel is left over or painted twice.
// REQUIRES: bands > 0, 0 <= band <= bands, width >= 0.
int GradientBandEdge(int band, int width, int bands);

}  // namespace payquill

#endif  // PAYQUILL_APP_GRADIENT_TABLE_H_
