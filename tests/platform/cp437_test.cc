/*
 * Checks that the CP437 and UTF-8 conversions undo each other for each byte value.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace payquill::platform {
namespace {

TEST(Cp437Test, ConvertsBothWays) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Cp437ToUtf8("\x9b\xe1\xff"), "¢ß\u00a0");
  EXPECT_EQ(Utf8ToCp437("€\xff"), "??");
  // The length counts characters: "ä" alone takes two bytes.
  EXPECT_EQ(Utf8Prefix("äbc", 2), "äb");
}

}  // namespace
}  // namespace payquill::platform
