// Memo text and the line list it is read into and written from.
//
// Memo text is lines separated by a hard return (CR LF, 0x0D 0x0A) or a soft return
// (0x8D 0x0A, a break inserted by word wrap). Every line keeps which one ended it so that
// writing the list back reproduces it; the last line of a text may have none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memo/memo_layout.h"

namespace payquill {

// Longest line a read delivers; longer ones are broken (see MemoLineSplitter).
inline constexpr std::size_t kMaxMemoLineLength = 254;
// Most lines one memo is read into or written from.
inline constexpr std::size_t kMaxMemoLines = 1024;

enum class LineEnd : std::uint8_t {
  kHard,  // CR LF
  kSoft,  // 0x8D LF
  kNone,  // nothing: the unfinished last line, or a line broken hard at its length limit
};

struct MemoLine {
  std::string text;
  LineEnd end = LineEnd::kHard;

  friend bool operator==(const MemoLine&, const MemoLine&) = default;
};

using MemoLines = std::vector<MemoLine>;

// Cuts memo text into lines, fed in pieces as it is read from the file:
//   - a CR or 0x8D ends a line (hard or soft); a LF right after it is consumed;
//   - a line that would grow past 254 characters is broken at its last space (the space
//     ends the line as a soft return, the spaces after it are skipped), or, without a
//     space, hard after 254 characters (that line has no terminator, so writing the list
//     back gives the original text again);
//   - lines beyond the 1024th are dropped: Full() tells the reader it may stop.
class MemoLineSplitter {
 public:
  explicit MemoLineSplitter(MemoLines& out) : out_(out) {}
  void Feed(std::span<const std::uint8_t> bytes);
  // Ends the text: a pending unfinished line becomes the last line.
  void Finish();
  bool Full() const { return out_.size() >= kMaxMemoLines; }

 private:
  void Emit(std::string text, LineEnd end);
  void Add(char c);

  MemoLines& out_;
  std::string line_;
  bool afterReturn_ = false;  // the previous byte ended a line: a LF now is consumed
  bool skipSpaces_ = false;   // a line was broken at a space: further spaces are skipped
};

// The whole of `text` as lines.
MemoLines SplitMemoText(std::string_view text);

// Bytes a memo of these lines takes in the file, terminators included (and, for dBASE III,
// the two end bytes).
std::uint64_t MemoTextSize(const MemoLines& lines, MemoFormat format);
// The stored text: each line followed by its terminator; dBASE III text is followed by
// two 0x1A bytes (dBASE III itself ends memo text so, and other readers rely on it).
std::vector<std::uint8_t> EncodeMemoText(const MemoLines& lines, MemoFormat format);
// The lines as one text joined with "\r\n", soft returns as 0x8D 0x0A, the last line
// without a terminator (what the memo's text is to a user).
std::string JoinMemoLines(const MemoLines& lines);

}  // namespace payquill
