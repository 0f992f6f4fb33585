// Code page 437 (the OEM character set of table texts) to and from UTF-8 (the window
// character set).
#pragma once

#include <string>
#include <string_view>

namespace payquill::platform {

// Every byte becomes its CP437 character in UTF-8 (bytes below 0x80 are ASCII).
std::string Cp437ToUtf8(std::string_view oem);

// Every character of `utf8` becomes its CP437 byte; characters without a CP437 form, and
// bytes that are not valid UTF-8, become "?".
std::string Utf8ToCp437(std::string_view utf8);

// The first `count` characters (code points) of a UTF-8 text.
std::string_view Utf8Prefix(std::string_view utf8, std::size_t count);

}  // namespace payquill::platform
