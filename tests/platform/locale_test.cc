/*
 * Checks how a locale name becomes a language id and which environment variable supplies that
 * name.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

namespace payquill::platform {
namespace {

struct LocaleCase {
  const char* name;
  std::uint16_t primary;
  std::uint16_t sub;
};

TEST(LocaleTest, LocaleNamesMapToLanguageIds) {
  // Encoding and "@" suffixes do not change the result, "C" and "POSIX" count as en_US, and an
  // unknown language gives primary 0.
  const LocaleCase cases[] = {
      {"de_DE.UTF-8", 7, 1}, {"de_AT", 7, 3},   {"en_US.UTF-8", 9, 1}, {"en_GB.UTF-8", 9, 2},
      {"C", 9, 1},           {"POSIX", 9, 1},   {"", 9, 1},            {"C.UTF-8", 9, 1},
      {"fr_CA.UTF-8", 12, 3}, {"fr_FR", 12, 1}, {"it_IT", 16, 1},      {"ru_RU.KOI8-R", 25, 1},
      {"es_ES@euro", 10, 1},  {"xx_YY", 0, 1},
  };
  for (const auto& c : cases) {
    const std::uint16_t id = LangIdFromLocaleName(c.name);
    EXPECT_EQ(PrimaryLanguage(id), c.primary) << c.name;
    EXPECT_EQ(SubLanguage(id), c.sub) << c.name;
  }
}

TEST(LocaleTest, LcAllWinsOverLang) {
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(PrimaryLanguage(UserDefaultLangId()), 7);
  unsetenv("LC_ALL");
  // Cleared as well, since a value from the surrounding environment could hide LANG.
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(PrimaryLanguage(UserDefaultLangId()), 9);
}

}  // namespace
}  // namespace payquill::platform
