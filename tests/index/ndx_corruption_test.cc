// Damaged index files: chosen and random byte changes in a valid file must end in an error
// status or a consistent result, never in a crash or an endless walk.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

std::string Key10(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%09d", i);
  return buf;
}

TEST(NdxCorruptionTest, RandomByteChangesNeverCrashOrLoop) {
  test::TempDir dir;
  const std::string good = dir.File("good.ndx");
  {
    auto f = test::CreateNdx(good, 'C', 10);
    for (int i = 1; i <= 300; ++i) {
      NdxTree t(*f);
      bool inserted = false;
      ASSERT_TRUE(t.Insert(test::Bytes(Key10((i * 37) % 300)), i, false, &inserted).ok());
    }
    ASSERT_TRUE(f->WriteHeader(300, "T.DBF").ok());
    ASSERT_TRUE(f->Close().ok());
  }
  std::ifstream in(good, std::ios::binary);
  const std::vector<char> original((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::mt19937 rng(99);
  const std::string bad = dir.File("bad.ndx");
  for (int round = 0; round < 300; ++round) {
    std::vector<char> bytes = original;
    const int changes = 1 + static_cast<int>(rng() % 8);
    for (int c = 0; c < changes; ++c) {
      // Mostly in counts and child pointers, where damage hurts most.
      std::size_t at = rng() % bytes.size();
      if (rng() % 2 == 0) at = (at / 512) * 512 + (rng() % 2 == 0 ? 0 : 4 + 20 * (rng() % 25));
      bytes[at % bytes.size()] = static_cast<char>(rng());
    }
    std::ofstream(bad, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    std::unique_ptr<NdxFile> f;
    if (!NdxFile::Open(platform::Env::Default(), bad, {}, &f).ok()) continue;
    NdxTree t(*f);
    int steps = 0;
    if (t.First().ok()) {
      bool moved = true;
      while (moved && steps < 100000 && t.Next(&moved).ok()) ++steps;
    }
    EXPECT_LT(steps, 100000) << "round " << round;
    (void)CheckTree(*f, 300);
    bool inserted = false;
    (void)t.Insert(test::Bytes(Key10(5)), 301, false, &inserted);
    (void)t.Remove(test::Bytes(Key10(6)), 7);
    (void)f->Close();
  }
}

}  // namespace
}  // namespace payquill
