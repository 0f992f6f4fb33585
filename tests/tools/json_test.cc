/*
 * Exercises the reader of one-line flat JSON objects and the writer of JSON strings. Parsed
 * members come back in source order as name and value pairs, while a refused line gives a false
 * result and a message that mentions a column.
 */
#include "tools/json.h"

#include <gtest/gtest.h>

namespace payquill::tools {
namespace {

TEST(JsonTest, ParsesFlatObjects) {
  std::string error;
  const auto obj = ParseJsonObject(
      R"( {"a": "x\"y\\z\u00e9\ud83d\ude00", "b": -12.50e1, "c": true, "d": false, "e": null, "f": 0} )",
      &error);
  ASSERT_TRUE(obj) << error;
  ASSERT_EQ(obj->size(), 6u);
  EXPECT_EQ(std::get<std::string>((*obj)[0].second), "x\"y\\z\xC3\xA9\xF0\x9F\x98\x80");
  // A number keeps its source spelling beside the parsed double, so -12.50e1 stays readable as
  // written while its value is -125.
  EXPECT_EQ(std::get<JsonNumber>((*obj)[1].second).text, "-12.50e1");
  EXPECT_DOUBLE_EQ(std::get<JsonNumber>((*obj)[1].second).value, -125.0);
  EXPECT_EQ(std::get<bool>((*obj)[2].second), true);
  EXPECT_EQ(std::get<bool>((*obj)[3].second), false);
  EXPECT_TRUE(std::holds_alternative<JsonNull>((*obj)[4].second));
  EXPECT_TRUE(ParseJsonObject("{}", &error));
}

TEST(JsonTest, RefusesMalformedLines) {
  const char* bad[] = {
      "",
      "[]",
      "{\"a\": 1,}",
      "{\"a\" 1}",
      "{\"a\": 01}",
      "{\"a\": 1.}",
      "{\"a\": .5}",
      "{\"a\": tru}",
      "{\"a\": \"x}",
      "{\"a\": [1]}",
      "{\"a\": {}}",
      "{a: 1}",
      "{\"a\": 1} x",
      "{\"a\": \"\\q\"}",
      "{\"a\": \"\\ud800\"}",
      "{\"a\": \"tab\there\"}",
  };
  for (const char* line : bad) {
    std::string error;
    EXPECT_FALSE(ParseJsonObject(line, &error)) << line;
    EXPECT_NE(error.find("column"), std::string::npos) << line;
  }
}

TEST(JsonTest, WritesEscapedStrings) {
  EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  EXPECT_EQ(JsonString("Müller"), "\"Müller\"");
}

}  // namespace
}  // namespace payquill::tools
