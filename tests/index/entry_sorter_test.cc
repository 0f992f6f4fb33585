// The sort of index builds, on its own: against a plain stable sort by the index key order,
// in memory and through runs, for keys that differ only beyond their first 8 bytes,
// negative numbers and the two zeros.
#include "index/entry_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "index/ndx_key.h"
#include "index/ndx_test_support.h"

namespace payquill::index {
namespace {

using Entry = std::pair<std::string, std::uint32_t>;

// Feeds the keys to an EntrySorter set up for the given number of pointers, then drains it. Each
// key gets its position, counted from 1, as its record number, so the output shows whether equal
// keys kept the order in which they were added.
std::vector<Entry> Sorted(KeyKind kind, std::size_t keyLength, std::size_t pointers,
                          const std::vector<std::string>& keys, std::size_t* runs) {
  EntrySorter sorter(platform::Env::Default(), kind, keyLength, pointers, 4096);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const IndexStatus s = sorter.Add(test::Bytes(keys[i]), static_cast<std::uint32_t>(i + 1));
    EXPECT_TRUE(s.ok()) << s.message;
  }
  EXPECT_TRUE(sorter.Finish().ok());
  *runs = sorter.runs();
  std::vector<Entry> out;
  // An empty span with an ok status marks the end of the entries.
  for (;;) {
    std::span<const std::uint8_t> e;
    EXPECT_TRUE(sorter.Next(&e).ok());
    if (e.empty()) break;
    EXPECT_EQ(e.size(), keyLength + 4);
    // An entry is the key followed by the record number in four bytes, lowest first. The top byte
    // is widened to unsigned before the shift so that it cannot run into the sign bit of an int.
    const std::uint32_t r = e[keyLength] | e[keyLength + 1] << 8 | e[keyLength + 2] << 16 |
                            static_cast<std::uint32_t>(e[keyLength + 3]) << 24;
    out.emplace_back(std::string(e.begin(), e.begin() + keyLength), r);
  }
  return out;
}

std::vector<Entry> Reference(KeyKind kind, std::size_t keyLength,
                             const std::vector<std::string>& keys) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out.emplace_back(keys[i], static_cast<std::uint32_t>(i + 1));
  }
  std::stable_sort(out.begin(), out.end(), [&](const Entry& a, const Entry& b) {
    return CompareKeys(kind, test::Bytes(a.first), test::Bytes(b.first), keyLength) < 0;
  });
  return out;
}

TEST(EntrySorterTest, OrdersLikeAStableSortInMemoryAndThroughRuns) {
  // A fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  const auto text = [&](std::size_t length, int alphabet) {
    std::string s(length, ' ');
    for (char& c : s) c = static_cast<char>('A' + rng() % alphabet);
    return s;
  };
  struct Case {
    const char* what;
    KeyKind kind;
    std::size_t keyLength;
    std::vector<std::string> keys;
  };
  std::vector<Case> cases;
  {
    Case c{"same first 8 bytes", KeyKind::kCharacter, 12, {}};
    // Four letters drawn from three give at most 81 different keys for 3000 entries, so there are
    // many ties, and the first 8 bytes decide nothing.
    for (int i = 0; i < 3000; ++i) c.keys.push_back("PREFIX--" + text(4, 3));
    cases.push_back(std::move(c));
  }
  {
    Case c{"short keys with high bytes", KeyKind::kCharacter, 3, {}};
    for (int i = 0; i < 3000; ++i) {
      std::string k = text(3, 4);
      // 0xE9 is negative where char is signed, so this byte shows whether keys are compared
      // unsigned.
      if (i % 3 == 0) k[1] = static_cast<char>(0xE9);
      c.keys.push_back(k);
    }
    cases.push_back(std::move(c));
  }
  {
    Case c{"numbers", KeyKind::kNumeric, 8, {}};
    const double kSpecial[] = {0.0, -0.0, -1e300, 1e300, -0.5, 0.5, -2, 2};
    for (int i = 0; i < 3000; ++i) {
      const double v = i % 7 == 0 ? kSpecial[rng() % 8]
                                  : static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 8;
      c.keys.push_back(EncodeNumericKey(v));
    }
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    const std::vector<Entry> expected = Reference(c.kind, c.keyLength, c.keys);
    for (const std::size_t pointers : {std::size_t{100000}, std::size_t{2}, std::size_t{37}}) {
      std::size_t runs = 0;
      EXPECT_EQ(Sorted(c.kind, c.keyLength, pointers, c.keys, &runs), expected)
          << c.what << " with " << pointers << " pointers";
      // No runs when all 3000 keys fit in memory, otherwise the quotient rounded up: with 37
      // pointers (3000 + 36) / 37 gives 82 runs, and with 2 pointers there are 1500.
      EXPECT_EQ(runs, pointers >= c.keys.size() ? 0u : (c.keys.size() + pointers - 1) / pointers);
    }
  }
}

TEST(EntrySorterTest, NothingAddedGivesNothing) {
  std::size_t runs = 0;
  EXPECT_TRUE(Sorted(KeyKind::kCharacter, 10, 5, {}, &runs).empty());
  EXPECT_EQ(runs, 0u);
}

}  // namespace
}  // namespace payquill::index
