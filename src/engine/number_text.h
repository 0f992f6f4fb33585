// Numbers as N and F fields store them: right-aligned decimal text of the field's width.
#pragma once

#include <cstdint>
#include <string>

namespace payquill {

// `value` with `decimals` digits after a '.' point (whatever the process locale), right-aligned in
// `width` characters with leading spaces; a text longer than `width` becomes `width` asterisks.
// 1234.5 in width 5 with 2 decimals is "*****"; in width 8, " 1234.50".
std::string FormatNumberField(double value, int width, int decimals);
// The integer right-aligned in `width` characters, or `width` asterisks when too long.
std::string FormatIntegerField(std::int64_t value, int width);

}  // namespace payquill
