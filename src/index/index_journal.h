// The intent journal of a table's indexes: "<table base>.@J@" beside the table. It says
// whether a record write and the index updates that go with it are under way, and which
// index files they touch, so that when the program doing them ends in the middle (killed,
// crashed) the next program rebuilds exactly those indexes before anyone reads them.
//
// Layout (integers little-endian):
//   OFFSET SIZE DESCRIPTION
//        0    1 state: 0 clean (nothing under way), 1 dirty (a record write has begun and
//               its last index update has not yet been made)
//        1    1 format: 1
//        2    2 entry count n (at most 16)
//        4    4 size of the entries in bytes
//        8    4 check sum of the entries (FNV-1a, 32 bits)
//       12      n entries: 2 name length L, L bytes of the index file's name (the bare name
//               when the index lies in the table's folder, else its full path: the folder
//               may be reached under another path on another workstation), 512 bytes the
//               index's header block as it was when the write began (key expression, key
//               type and length, unique flag: what a rebuild needs even when the file's own
//               header was cut short)
//
// A writer marks the journal dirty with one write of the whole image at offset 0 and clean
// with one write of byte 0; the file stays open in between. A dirty image whose sizes or
// check sum do not hold was cut short while being marked: the record write had not begun,
// so there is nothing to rebuild. Nothing is synced: the journal guards against a program
// that ends, not against the machine losing power (the page cache outlives the program).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/ndx_header.h"
#include "index/ndx_status.h"
#include "platform/env.h"

namespace payquill {

// ".@J@" in place of the table file's extension.
std::string JournalFileName(std::string_view tableFileName);

struct JournalEntry {
  std::string name;  // as stored: bare or full (see above)
  std::array<std::uint8_t, kNdxBlockSize> header{};
};

inline constexpr std::size_t kJournalPrefixSize = 12;
inline constexpr std::size_t kJournalMaxEntries = 16;

// The dirty image listing `entries`.
std::vector<std::uint8_t> EncodeJournal(std::span<const JournalEntry> entries);

struct JournalContents {
  bool exists = false;
  bool dirty = false;
  // The entries listed (a clean journal keeps those of its last write); empty when the image
  // was cut short (nothing to rebuild).
  std::vector<JournalEntry> entries;
};
JournalContents DecodeJournal(std::span<const std::uint8_t> image);

class IndexJournal {
 public:
  IndexJournal(platform::Env& env, std::string path);
  IndexJournal(const IndexJournal&) = delete;
  IndexJournal& operator=(const IndexJournal&) = delete;

  const std::string& path() const { return path_; }
  bool open() const { return file_ != nullptr; }

  // Writes `image` (EncodeJournal's) at offset 0, opening or creating the file on first use.
  // A caller that others may race holds what keeps them out (the index semaphore's lock).
  IndexStatus MarkDirty(std::span<const std::uint8_t> image);
  // Writes the clean state byte.
  IndexStatus MarkClean();
  void Close();

  // What the file `path` holds; a missing or empty file is clean.
  static IndexStatus Read(platform::Env& env, const std::string& path, JournalContents* out);
  // Marks the file `path` clean (it exists).
  static IndexStatus Clear(platform::Env& env, const std::string& path);
  // Removes the file `path` unless it is dirty.
  static void RemoveIfClean(platform::Env& env, const std::string& path);

 private:
  IndexStatus Opened(const char* action);

  platform::Env& env_;
  std::string path_;
  std::unique_ptr<platform::File> file_;
};

}  // namespace payquill
