// The user's default language, read from the process locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace payquill::platform {

// Language identifier in the Windows layout the table engine's settings are defined on:
// primary language in bits 0-9, sub-language in bits 10-15 (German 0x07, English 0x09,
// U.S. English 0x0409). Read from the first non-empty of LC_ALL, LC_MESSAGES and LANG;
// an unset, "C" or "POSIX" locale counts as U.S. English.
std::uint16_t UserDefaultLangId();

// The same mapping for one locale name such as "de_DE.UTF-8" or "fr_CA".
std::uint16_t LangIdFromLocaleName(std::string_view name);

constexpr std::uint16_t PrimaryLanguage(std::uint16_t langId) { return langId & 0x3FF; }
constexpr std::uint16_t SubLanguage(std::uint16_t langId) { return langId >> 10; }

}  // namespace payquill::platform
