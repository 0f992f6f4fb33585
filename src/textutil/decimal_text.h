// Decimal text of binary doubles, whatever the C library's locale: the point is always '.',
// and no conversion reads LC_NUMERIC (Qt sets the process locale from the environment, so a
// German desktop would otherwise turn "12.50" into "12,50" inside the engine).
//
// Two kinds of result:
//   - exact: the double's own binary value written out and rounded (as printf "%.*f" does in
//     the C locale). 1.005 is 1.00499999999999989... in binary, so it shows as "1.00".
//   - on the shortest form: the fewest decimal digits that read back as the same double
//     ("1.005"), then cut or rounded there. This is what a person typed and sees, so 1.005
//     rounds to "1.01" and 1234.56 cut to two decimals stays 1234.56.
#pragma once

#include <string>

namespace payquill {

// The shortest fixed-notation text that reads back as `value`: "1234.56", "-0.5", "100".
// REQUIRES: std::isfinite(value).
std::string ShortestDecimalText(double value);

// `value` in fixed notation with exactly `decimals` (0..400) digits after the point, from its
// exact binary value, ties to even. "-0.00" keeps its sign, as printf's does. Infinities
// and NaN give "inf", "-inf" and "nan".
std::string ExactFixedText(double value, int decimals);

// `value` in fixed notation with exactly `decimals` digits after the point (none and no point
// for 0), rounded half away from zero on its shortest form: 2.5 gives "3", 1.005 with two
// decimals "1.01". A result that shows only zeros has no minus sign.
// REQUIRES: std::isfinite(value), decimals >= 0.
std::string RoundedDecimalText(double value, int decimals);

// `value` with every digit after the `decimals`-th decimal of its shortest form dropped
// (toward zero): 2.567 gives 2.56 for two decimals, and a value that has no more than
// `decimals` decimals is returned unchanged. decimals <= 0 gives trunc(value). NaN and
// infinities are returned as they are.
double CutDecimals(double value, int decimals);

}  // namespace payquill
