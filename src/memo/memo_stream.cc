/*
 * Holds a memo in memory as a list of lines between opening and closing. Load fills the list for
 * Reset and Append, Write gathers text in pending_ and moves finished lines to the list, and
 * storing waits for Close, which hands the whole list to EditMemo and then updates the caller's
 * integer. mode_ decides which calls are accepted, and AssignMemo has to succeed before a stream
 * can be opened.
 */
#include "memo/memo_stream.h"

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"

namespace payquill {
namespace {

constexpr int kNotOpen = 103;
constexpr int kNotForInput = 104;
constexpr int kNotForOutput = 105;
constexpr int kWriteError = 101;

}  // namespace

bool AssignMemo(MemoStream& stream, std::int32_t* reference) {
  stream.reference_ = nullptr;
  TWorkArea* area = InUse("AssignMemo");
  if (area == nullptr) return false;
  if (MemoStateOf(*area) == nullptr) {
    SetError(1019, area->dbf.fileName + " No Memo Field [AssignMemo]");
    return false;
  }
  stream.reference_ = reference;
  // Kept as a number and looked up again by Load and Close, which return 103 if the area has no
  // memo file by then.
  stream.workArea_ = area->number;
  stream.mode_ = MemoStream::Mode::kClosed;
  return true;
}

MemoStream::~MemoStream() {
  // Close may write through reference_, so the caller's integer must outlive a stream left open.
  if (mode_ != Mode::kClosed) Close();
}

int MemoStream::Load() {
  lines_.clear();
  next_ = 0;
  pending_.clear();
  overflow_ = false;
  if (reference_ == nullptr) return kNotOpen;
  TWorkArea* area = WorkAreaAt(workArea_);
  if (area == nullptr || MemoStateOf(*area) == nullptr) return kNotOpen;
  // A failed read with no error recorded must still give a nonzero code, or Reset and Append would
  // open the stream.
  if (!ReadMemo(*area, *reference_, lines_)) return ErrorCode() != 0 ? ErrorCode() : kNotOpen;
  return 0;
}

int MemoStream::Reset() {
  if (mode_ != Mode::kClosed) Close();
  if (const int code = Load(); code != 0) return code;
  mode_ = Mode::kReading;
  return 0;
}

int MemoStream::Rewrite() {
  if (mode_ != Mode::kClosed) Close();
  if (reference_ == nullptr) return kNotOpen;
  lines_.clear();
  pending_.clear();
  overflow_ = false;
  appending_ = false;
  *reference_ = 0;
  mode_ = Mode::kWriting;
  return 0;
}

int MemoStream::Append() {
  if (mode_ != Mode::kClosed) Close();
  if (const int code = Load(); code != 0) return code;
  // Writing continues on an unfinished last line.
  if (!lines_.empty() && lines_.back().end == LineEnd::kNone) {
    // With a stored last line "tw" and no terminator, Write("o\r") then completes "two" instead of
    // starting a new line.
    pending_ = std::move(lines_.back().text);
    lines_.pop_back();
  }
  appending_ = true;
  appendingTo_ = *reference_;
  mode_ = Mode::kWriting;
  return 0;
}

bool MemoStream::Eof() const { return mode_ != Mode::kReading || next_ >= lines_.size(); }

int MemoStream::ReadLine(MemoLine* line) {
  if (mode_ == Mode::kClosed) return kNotOpen;
  if (mode_ != Mode::kReading) return kNotForInput;
  // Past the end the result is still 0 with an empty line, so a reading loop has to test Eof.
  if (next_ >= lines_.size()) {
    *line = {};
    return 0;
  }
  *line = lines_[next_++];
  return 0;
}

void MemoStream::CompleteLine() {
  if (lines_.size() >= kMaxMemoLines) {
    // The flag stays set until the next Load or Rewrite, so later writes return 101 too, while
    // Close still tries to store the first 1024 lines.
    overflow_ = true;
  } else {
    lines_.push_back({std::move(pending_), LineEnd::kHard});
  }
  pending_.clear();
}

int MemoStream::Write(std::string_view text) {
  if (mode_ == Mode::kClosed) return kNotOpen;
  if (mode_ != Mode::kWriting) return kNotForOutput;
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == kCarriageReturn) {
      CompleteLine();
    } else if (b != kSoftReturn && b != kLineFeed) {
      pending_.push_back(c);
    }
  }
  return overflow_ ? kWriteError : 0;
}

int MemoStream::WriteLine(std::string_view text) {
  if (const int code = Write(text); code != 0) return code;
  return Write("\r");
}

int MemoStream::Close() {
  const Mode mode = mode_;
  mode_ = Mode::kClosed;
  int result = 0;
  if (mode == Mode::kWriting) {
    if (!pending_.empty()) {
      if (lines_.size() >= kMaxMemoLines) {
        overflow_ = true;
      } else {
        lines_.push_back({std::move(pending_), LineEnd::kNone});
      }
    }
    TWorkArea* area = WorkAreaAt(workArea_);
    std::int32_t block = 0;
    const std::int32_t old = appending_ ? appendingTo_ : 0;
    if (area == nullptr || MemoStateOf(*area) == nullptr) {
      result = kNotOpen;
    } else if (!EditMemo(*area, lines_, old, &block)) {
      // With no lines, a false return is not an error, and the reference keeps its value.
      result = lines_.empty() ? 0 : kWriteError;
    } else {
      *reference_ = block;
      if (overflow_) result = kWriteError;
      if (FlushEveryWrite()) {
        if (MemoError e = MemoStateOf(*area)->file->Flush(); !e.ok()) SetError(e.code, e.message);
      }
    }
  }
  lines_.clear();
  lines_.shrink_to_fit();
  pending_.clear();
  next_ = 0;
  appending_ = false;
  return result;
}

}  // namespace payquill
