/*
 * Turns the Qt runtime's version string into one packed number, so that versions compare as plain
 * integers.
 */
#include "app/common_controls.h"

#include <QtGlobal>
#include <charconv>

namespace payquill {

std::uint32_t ParseLibraryVersion(std::string_view text) {
  unsigned major = 0;
  unsigned minor = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, major);
  // A lone "6" ends here with 0: the dot must directly follow the major number.
  if (ec != std::errc() || p == end || *p != '.') return 0;
  auto [q, ec2] = std::from_chars(p + 1, end, minor);
  if (ec2 != std::errc() || major > 0xFFFF || minor > 0xFFFF) return 0;
  return major << 16 | minor;
}

std::uint32_t CommonControlsVersion() {
  const char* version = qVersion();
  return version == nullptr ? 0 : ParseLibraryVersion(version);
}

}  // namespace payquill
