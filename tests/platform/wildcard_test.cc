/*
 * Checks file name matching, where "*" stands for any run of characters, even none, and "?" for
 * exactly one.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace payquill::platform {
namespace {

TEST(WildcardTest, MatchesStarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The pattern must cover the whole name: "*a*b" fails on "xxaxxbx" because an "x" follows the
  // last "b".
  const Case cases[] = {
      {"*.ndx", "a.ndx", true},
      {"*.ndx", "a.ndxx", false},
      {"DUZ*", "DUZ12ab", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"checks.DBF", "checks.DBF", true},
      {"checks.DBF", "checks.dbf", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "xxaxxbx", false},
      {"", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace payquill::platform
