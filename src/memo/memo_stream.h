// The memo text stream: a memo of the current work area read and written as lines of text.
//
//   MemoStream s;
//   std::int32_t ref = ...;           // the memo's block number (an M slot of the buffer)
//   if (!AssignMemo(s, &ref)) ...;    // binds to the current work area (error recorded)
//   s.Rewrite(); s.Write("one\r"); s.Write("two\r"); s.Close();   // ref = the new block
//
// Open for reading (Reset): the memo is read into the line list and handed out one line
// per ReadLine. Open for writing (Rewrite): the list is emptied and the reference set to 0;
// written text is collected line by line (CR, 0x8D and LF are removed; a CR completes a
// line). Open for appending (Append): read as Reset, then writing continues after the last
// line. Close after writing or appending stores the lines (with an unfinished last line)
// as a memo and puts its block into the reference.
//
// Stream operations return 0 or an input/output code: 103 the stream is not open, 104 not
// open for reading, 105 not open for writing, 101 more than 1024 lines or a failed store
// (the engine's error state then holds the store's own error), or the code of a failed read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "memo/memo_text.h"

namespace payquill {

class MemoStream {
 public:
  MemoStream() = default;
  MemoStream(const MemoStream&) = delete;
  MemoStream& operator=(const MemoStream&) = delete;
  ~MemoStream();  // an open stream is closed (and stores what was written)

  int Reset();
  int Rewrite();
  int Append();
  // True when every line has been read (also for a stream not open for reading).
  bool Eof() const;
  // The next line, whole (at most 254 characters) with the terminator that ended it.
  int ReadLine(MemoLine* line);
  int Write(std::string_view text);
  int WriteLine(std::string_view text);
  int Close();

  bool IsBound() const { return reference_ != nullptr; }

 private:
  friend bool AssignMemo(MemoStream& stream, std::int32_t* reference);
  enum class Mode { kClosed, kReading, kWriting };

  int Load();
  void CompleteLine();

  std::int32_t* reference_ = nullptr;
  int workArea_ = 0;
  Mode mode_ = Mode::kClosed;
  bool appending_ = false;
  std::int32_t appendingTo_ = 0;  // the reference the appended memo came from
  MemoLines lines_;
  std::size_t next_ = 0;  // the next line to read
  std::string pending_;   // the line being written
  bool overflow_ = false;
};

// Binds `stream` to the memo `*reference` of the current work area. The work area must have
// a memo file: otherwise code 1019 "<file> No Memo Field [AssignMemo]" (215 when the work
// area is empty) and the stream is not bound.
bool AssignMemo(MemoStream& stream, std::int32_t* reference);

}  // namespace payquill
