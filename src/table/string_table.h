// The program's string table: numbered message texts of the component layer.
#pragma once

#include <cstdint>
#include <string>

namespace payquill {

// Text of string number `number`, in the window character set (UTF-8); an empty text when
// the table has no such number.
std::string LoadKsText(std::uint16_t number);

}  // namespace payquill
