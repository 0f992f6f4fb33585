/*
 * Checks how memo text is cut into lines and put together again. SplitMemoText turns a string into
 * lines that each carry their text and a LineEnd; EncodeMemoText turns lines back into stored
 * bytes, and JoinMemoLines into text for the user. The cutting rules and the writing rules have to
 * agree, so some tests run a split result through the second step.
 */
#include "memo/memo_text.h"

#include <gtest/gtest.h>

#include <string>

#include "memo/memo_test_support.h"

namespace payquill {
namespace {

TEST(MemoTextTest, SplitsAtHardAndSoftReturns) {
  // \x8d is the carriage return with its high bit set (0x0D + 0x80), and that bit is what makes
  // the end soft.
  const MemoLines lines = SplitMemoText("one\r\ntwo\x8d\nthree");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (MemoLine{"one", LineEnd::kHard}));
  EXPECT_EQ(lines[1], (MemoLine{"two", LineEnd::kSoft}));
  EXPECT_EQ(lines[2], (MemoLine{"three", LineEnd::kNone}));
}

TEST(MemoTextTest, TrailingReturnMakesNoEmptyLineButInnerEmptyLinesStay) {
  EXPECT_EQ(SplitMemoText("one\r\ntwo\r\n").size(), 2u);
  const MemoLines lines = SplitMemoText("a\r\n\r\nb");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, "");
  EXPECT_TRUE(SplitMemoText("").empty());
}

TEST(MemoTextTest, CarriageReturnWithoutLineFeedStillEndsTheLine) {
  const MemoLines lines = SplitMemoText("a\rb\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[1].text, "b\n");  // a lone line feed is text
}

TEST(MemoTextTest, LongLineWithoutSpacesBreaksHardAfter254) {
  const std::string text(300, 'x');
  const MemoLines lines = SplitMemoText(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.size(), 254u);
  // 300 - 254 = 46 characters remain. The break must add no bytes when encoded, or the round trip
  // below would gain a return inside the word.
  EXPECT_EQ(lines[1].text.size(), 46u);
  // Written back, the two pieces give the original text again.
  const auto bytes = EncodeMemoText(lines, MemoFormat::kDbase4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

TEST(MemoTextTest, LongLineBreaksAtItsLastSpaceAndSkipsFurtherSpaces) {
  const std::string first(200, 'a');
  const std::string second(60, 'b');
  // 200 + 3 + 60 characters exceed 254, so the line is cut at the blanks, and neither piece keeps
  // one of them.
  const MemoLines lines = SplitMemoText(first + "   " + second + "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (MemoLine{first, LineEnd::kSoft}));
  EXPECT_EQ(lines[1], (MemoLine{second, LineEnd::kHard}));
  // A space arriving as the 255th character ends the line there.
  const MemoLines atLimit = SplitMemoText(std::string(254, 'c') + "    d");
  ASSERT_EQ(atLimit.size(), 2u);
  EXPECT_EQ(atLimit[0].text, std::string(254, 'c'));
  EXPECT_EQ(atLimit[1].text, "d");
}

TEST(MemoTextTest, LinesBeyondThe1024thAreDropped) {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += std::to_string(i) + "\r\n";
  const MemoLines lines = SplitMemoText(text);
  ASSERT_EQ(lines.size(), kMaxMemoLines);
  EXPECT_EQ(lines.back().text, "1023");
}

TEST(MemoTextTest, EncodingEndsDbase3TextWithTwoEndBytes) {
  const MemoLines lines = {{"one", LineEnd::kHard}, {"two", LineEnd::kHard}};
  const auto b3 = EncodeMemoText(lines, MemoFormat::kDbase3);
  EXPECT_EQ(std::string(b3.begin(), b3.end()), "one\r\ntwo\r\n\x1a\x1a");
  // The size counts the end bytes too: 5 + 5 + 2 = 12 here, but 10 for kDbase4.
  EXPECT_EQ(MemoTextSize(lines, MemoFormat::kDbase3), b3.size());
  const auto b4 = EncodeMemoText(lines, MemoFormat::kDbase4);
  EXPECT_EQ(std::string(b4.begin(), b4.end()), "one\r\ntwo\r\n");
  EXPECT_EQ(MemoTextSize(lines, MemoFormat::kDbase4), b4.size());
}

TEST(MemoTextTest, JoinGivesTheTextAUserTyped) {
  EXPECT_EQ(JoinMemoLines(SplitMemoText("a\r\nb")), "a\r\nb");
  EXPECT_EQ(JoinMemoLines(SplitMemoText("a\r\nb\r\n")), "a\r\nb");
  EXPECT_EQ(JoinMemoLines({}), "");
}

}  // namespace
}  // namespace payquill
