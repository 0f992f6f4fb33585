/*
 * Works out a Windows language identifier from a POSIX locale name. UserDefaultLangId picks the
 * environment variable and passes its value to LangIdFromLocaleName, which splits it into language
 * and country and looks them up in two constant tables.
 */
#include "platform/locale.h"

#include <array>
#include <cstdlib>
#include <string>

namespace payquill::platform {
namespace {

struct LanguageCode {
  std::string_view code;    // ISO 639-1
  std::uint16_t primary;    // Windows primary language id
};

constexpr std::array<LanguageCode, 10> kLanguages{{
    {"de", 0x07}, {"en", 0x09}, {"es", 0x0A}, {"fr", 0x0C}, {"it", 0x10},
    {"ru", 0x19}, {"nl", 0x13}, {"pt", 0x16}, {"sv", 0x1D}, {"pl", 0x15},
}};

struct Region {
  std::string_view language;
  std::string_view country;  // ISO 3166 alpha-2
  std::uint16_t sub;
};

// Sub-languages the engine's settings tell apart; every other country is sub-language 1.
constexpr std::array<Region, 11> kRegions{{
    {"en", "US", 1}, {"en", "GB", 2}, {"en", "AU", 3}, {"en", "CA", 4}, {"en", "NZ", 5},
    {"fr", "FR", 1}, {"fr", "BE", 2}, {"fr", "CA", 3}, {"fr", "CH", 4},
    {"de", "CH", 2}, {"de", "AT", 3},
}};

constexpr std::uint16_t kUsEnglish = 0x0409;

}  // namespace

std::uint16_t LangIdFromLocaleName(std::string_view name) {
  // Strip ".codeset" and "@modifier": "de_DE.UTF-8@euro" -> "de_DE".
  name = name.substr(0, name.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" counts as "C" too.
  if (name.empty() || name == "C" || name == "POSIX") return kUsEnglish;
  const std::string_view language = name.substr(0, name.find('_'));
  const std::string_view country =
      name.find('_') == std::string_view::npos ? std::string_view{} : name.substr(name.find('_') + 1);
  std::uint16_t primary = 0;
  for (const auto& l : kLanguages) {
    if (l.code == language) primary = l.primary;
  }
  if (primary == 0) return 0x0400 | 0x00;  // language the engine does not know: neutral
  // Stays 1 when no region matches, as for "de_DE" or a name without a country.
  std::uint16_t sub = 1;
  for (const auto& r : kRegions) {
    if (r.language == language && r.country == country) sub = r.sub;
  }
  // The sub-language sits above the ten primary bits: "de_AT" gives 3 << 10 | 0x07 = 0x0C07.
  return static_cast<std::uint16_t>(sub << 10 | primary);
}

std::uint16_t UserDefaultLangId() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first non-empty variable decides, even when its language is not in the table; later ones
    // are not tried.
    if (value != nullptr && *value != '\0') return LangIdFromLocaleName(value);
  }
  return kUsEnglish;
}

}  // namespace payquill::platform
