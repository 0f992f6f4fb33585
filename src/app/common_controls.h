// The version of the window library the program runs on, checked when the main window is
// first shown. Our window library is the Qt runtime.
#pragma once

#include <cstdint>
#include <string_view>

namespace payquill {

// Versions up to this one (4.70) are too old for the entry window.
constexpr std::uint32_t kOldestRefusedCommonControls = 0x00040046;

// "6.4.2" -> 0x00060004: major version in the high 16 bits, minor in the low 16 bits;
// 0 when the text does not start with "<major>.<minor>" or a part exceeds 16 bits.
std::uint32_t ParseLibraryVersion(std::string_view text);

// The running Qt library's version in that layout (0 when unreadable).
std::uint32_t CommonControlsVersion();

}  // namespace payquill
