/*
 * Turns memo bytes into lines and back. MemoLineSplitter works byte by byte and keeps its state
 * between Feed calls, so the text may be cut into pieces at any point; Finish must follow the last
 * piece, or an unfinished line never reaches the list. EncodeMemoText and JoinMemoLines go the
 * other way, using the ending recorded with each line.
 */
#include "memo/memo_text.h"

namespace payquill {
namespace {

constexpr std::size_t TerminatorLength(LineEnd end) { return end == LineEnd::kNone ? 0 : 2; }

}  // namespace

void MemoLineSplitter::Emit(std::string text, LineEnd end) {
  if (Full()) return;
  out_.push_back({std::move(text), end});
}

void MemoLineSplitter::Add(char c) {
  if (skipSpaces_) {
    if (c == ' ') return;
    skipSpaces_ = false;
  }
  // A break waits for character 255, so a line of exactly 254 followed by a CR stays whole and
  // hard.
  if (line_.size() < kMaxMemoLineLength) {
    line_.push_back(c);
    return;
  }
  // The line is full and one more character comes.
  if (c == ' ') {
    Emit(std::move(line_), LineEnd::kSoft);
    line_.clear();
    skipSpaces_ = true;
    return;
  }
  const std::size_t space = line_.rfind(' ');
  if (space == std::string::npos) {
    Emit(std::move(line_), LineEnd::kNone);
    line_.assign(1, c);
    return;
  }
  // Copied before line_ is cut. With the last space at index 250 of 254 characters, the remaining
  // 3 plus c start the next line. At most 253 are carried over, so c fits.
  std::string rest = line_.substr(space + 1);
  std::size_t head = space;
  while (head > 0 && line_[head - 1] == ' ') --head;  // the spaces before the break go too
  line_.resize(head);
  Emit(std::move(line_), LineEnd::kSoft);
  line_ = std::move(rest);
  line_.push_back(c);
}

void MemoLineSplitter::Feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (Full()) return;
    // The flag outlives the call, so a CR ending one piece and a LF starting the next still count
    // as one line end.
    if (afterReturn_) {
      afterReturn_ = false;
      if (b == kLineFeed) continue;
    }
    if (b == kCarriageReturn || b == kSoftReturn) {
      Emit(std::move(line_), b == kCarriageReturn ? LineEnd::kHard : LineEnd::kSoft);
      line_.clear();
      skipSpaces_ = false;
      afterReturn_ = true;
      continue;
    }
    Add(static_cast<char>(b));
  }
}

void MemoLineSplitter::Finish() {
  // Text ending in a return adds no empty last line: "a\r\n" gives one line.
  if (!line_.empty()) Emit(std::move(line_), LineEnd::kNone);
  line_.clear();
}

MemoLines SplitMemoText(std::string_view text) {
  MemoLines lines;
  MemoLineSplitter splitter(lines);
  splitter.Feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  splitter.Finish();
  return lines;
}

std::uint64_t MemoTextSize(const MemoLines& lines, MemoFormat format) {
  std::uint64_t size = format == MemoFormat::kDbase3 ? 2 : 0;
  for (const MemoLine& line : lines) size += line.text.size() + TerminatorLength(line.end);
  return size;
}

std::vector<std::uint8_t> EncodeMemoText(const MemoLines& lines, MemoFormat format) {
  std::vector<std::uint8_t> out;
  out.reserve(MemoTextSize(lines, format));
  for (const MemoLine& line : lines) {
    out.insert(out.end(), line.text.begin(), line.text.end());
    if (line.end == LineEnd::kNone) continue;
    out.push_back(line.end == LineEnd::kHard ? kCarriageReturn : kSoftReturn);
    out.push_back(kLineFeed);
  }
  if (format == MemoFormat::kDbase3) {
    out.push_back(kMemoEnd);
    out.push_back(kMemoEnd);
  }
  return out;
}

std::string JoinMemoLines(const MemoLines& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    // Two hard lines "a" and "b" give "a\r\nb".
    if (i + 1 == lines.size()) break;
    switch (lines[i].end) {
      case LineEnd::kHard:
        out += "\r\n";
        break;
      case LineEnd::kSoft:
        out += "\x8d\n";
        break;
      case LineEnd::kNone:
        break;
    }
  }
  return out;
}

}  // namespace payquill
