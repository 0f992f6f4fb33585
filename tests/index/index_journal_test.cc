/*
 * Checks that a list of index names and headers survives encoding into a journal image and
 * decoding back, and that a damaged image is told from a whole one. EncodeJournal builds a dirty
 * image, DecodeJournal turns bytes into a state flag plus entries, and IndexJournal writes such an
 * image to disk and later marks it clean. The first two tests work on bytes in memory; the last
 * follows one file from missing to dirty, clean, dirty again with a shorter list, clean and
 * removed.
 */
#include "index/index_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/env.h"

namespace payquill {
namespace {

// The two headers hold opposite byte patterns (0, 1, 2 against 255, 254, 253), so swapped headers
// cannot compare equal. One name is bare and the other carries a folder, and both must come back
// as given.
std::vector<JournalEntry> TwoEntries() {
  std::vector<JournalEntry> entries(2);
  entries[0].name = "name.ndx";
  entries[1].name = "/elsewhere/amt.ndx";
  for (std::size_t i = 0; i < kNdxBlockSize; ++i) {
    entries[0].header[i] = static_cast<std::uint8_t>(i);
    entries[1].header[i] = static_cast<std::uint8_t>(255 - i % 256);
  }
  return entries;
}

TEST(IndexJournalTest, ImageNamesEveryIndexWithItsHeader) {
  const std::vector<JournalEntry> entries = TwoEntries();
  const std::vector<std::uint8_t> image = EncodeJournal(entries);
  EXPECT_EQ(image[0], 1) << "dirty";
  // 8 and 18 are the lengths of the two names; each entry adds two bytes and one header block to
  // its name.
  EXPECT_EQ(image.size(), kJournalPrefixSize + 2 * (2 + kNdxBlockSize) + 8 + 18);
  const JournalContents read = DecodeJournal(image);
  EXPECT_TRUE(read.dirty);
  ASSERT_EQ(read.entries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.entries[i].name, entries[i].name);
    EXPECT_TRUE(read.entries[i].header == entries[i].header);
  }
}

// A dirty image cut short (or damaged) while being marked lists nothing: the record write it
// was to announce had not begun. A clean image keeps the entries of its last write.
TEST(IndexJournalTest, AnImageThatDoesNotHoldTogetherListsNothing) {
  const std::vector<std::uint8_t> image = EncodeJournal(TwoEntries());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool dirty;
    std::size_t entries;
  };
  std::vector<std::uint8_t> cut(image.begin(), image.begin() + 700);
  std::vector<std::uint8_t> flipped = image;
  flipped[600] ^= 1;
  std::vector<std::uint8_t> clean = image;
  // Clearing the state byte must leave both entries readable, so whatever check rejects the
  // changed byte at 600 cannot cover byte 0.
  clean[0] = 0;
  std::vector<std::uint8_t> cleanPrefix(image.begin(), image.begin() + 1);
  cleanPrefix[0] = 0;
  const std::vector<Case> cases = {
      {"whole", image, true, 2},
      {"cut short", cut, true, 0},
      {"one byte changed", flipped, true, 0},
      {"the state byte alone", std::vector<std::uint8_t>(image.begin(), image.begin() + 1), true,
       0},
      {"clean", clean, false, 2},
      {"clean, nothing else", cleanPrefix, false, 0},
      {"empty", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JournalContents read = DecodeJournal(c.bytes);
    EXPECT_EQ(read.dirty, c.dirty);
    EXPECT_EQ(read.entries.size(), c.entries);
  }
}

TEST(IndexJournalTest, MarkedDirtyAndCleanWithOneWriteEach) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pq_journal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "t.@J@").string();
  platform::Env& env = platform::Env::Default();
  JournalContents read;
  // A missing file is a normal result: Read succeeds and reports it through exists.
  ASSERT_TRUE(IndexJournal::Read(env, path, &read).ok());
  EXPECT_FALSE(read.exists);
  {
    IndexJournal journal(env, path);
    ASSERT_TRUE(journal.MarkDirty(EncodeJournal(TwoEntries())).ok());
    ASSERT_TRUE(IndexJournal::Read(env, path, &read).ok());
    EXPECT_TRUE(read.exists);
    EXPECT_TRUE(read.dirty);
    EXPECT_EQ(read.entries.size(), 2u);
    IndexJournal::RemoveIfClean(env, path);
    EXPECT_TRUE(std::filesystem::exists(path)) << "a dirty journal stays";
    ASSERT_TRUE(journal.MarkClean().ok());
    ASSERT_TRUE(IndexJournal::Read(env, path, &read).ok());
    EXPECT_FALSE(read.dirty);
    // A shorter list later overwrites the start of the file only: its own size tells.
    ASSERT_TRUE(journal.MarkDirty(EncodeJournal(std::vector<JournalEntry>(1))).ok());
    ASSERT_TRUE(IndexJournal::Read(env, path, &read).ok());
    EXPECT_EQ(read.entries.size(), 1u);
    ASSERT_TRUE(journal.MarkClean().ok());
  }
  EXPECT_EQ(JournalFileName("/data/t.DBF"), "/data/t.@J@");
  // The last state written was clean, so this time the file goes.
  IndexJournal::RemoveIfClean(env, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace payquill
