#include "index/node_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "index/ndx_file.h"
#include "index/ndx_test_support.h"

namespace payquill {
namespace {

NodeCache::Image ImageOf(std::uint32_t block, std::uint32_t version) {
  NodeCache::Image image{};
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(block * 31 + version * 7 + i);
  }
  return image;
}

// Random puts, finds and clears against a map of the latest image of every block: a hit
// must give the latest image, the cache never holds more than its capacity, and what was
// just put is found.
TEST(NodeCacheTest, HitsGiveTheLatestImageAndTheCapacityHolds) {
  for (const std::size_t capacity : {1u, 2u, 7u, 64u, 300u}) {
    NodeCache cache;
    cache.SetCapacity(capacity);
    std::map<std::uint32_t, std::uint32_t> latest;  // block -> version
    std::mt19937 rng(static_cast<unsigned>(capacity));
    int hits = 0;
    for (int step = 0; step < 20000; ++step) {
      const std::uint32_t block = 1 + rng() % (3 * capacity + 5);
      const int op = static_cast<int>(rng() % 100);
      if (op < 45) {
        const std::uint32_t version = latest[block] + 1;
        latest[block] = version;
        cache.Put(block, ImageOf(block, version));
        const NodeCache::Image* got = cache.Find(block);
        ASSERT_NE(got, nullptr) << capacity << " " << step;
        EXPECT_EQ(*got, ImageOf(block, version));
      } else if (op < 99) {
        if (const NodeCache::Image* got = cache.Find(block)) {
          ++hits;
          ASSERT_TRUE(latest.count(block)) << block;
          ASSERT_EQ(*got, ImageOf(block, latest[block])) << capacity << " " << step;
        }
      } else {
        cache.Clear();
        EXPECT_EQ(cache.size(), 0u);
        EXPECT_EQ(cache.Find(block), nullptr);
      }
      ASSERT_LE(cache.size(), capacity);
    }
    EXPECT_GT(hits, 0) << capacity;
  }
}

TEST(NodeCacheTest, HoldsEveryBlockUpToItsCapacityAndKeepsTheBusyOnes) {
  NodeCache cache;
  cache.SetCapacity(1000);
  for (std::uint32_t b = 1; b <= 1000; ++b) cache.Put(b, ImageOf(b, 0));
  for (std::uint32_t b = 1; b <= 1000; ++b) ASSERT_NE(cache.Find(b), nullptr) << b;
  // Blocks 1..10 are used (read again when missing) between every new block; the others
  // once. Once the hand has gone round, the busy ones stay.
  int lateMisses = 0;
  for (std::uint32_t b = 1001; b <= 5000; ++b) {
    cache.Put(b, ImageOf(b, 0));
    for (std::uint32_t hot = 1; hot <= 10; ++hot) {
      if (cache.Find(hot) != nullptr) continue;
      if (b > 2100) ++lateMisses;
      cache.Put(hot, ImageOf(hot, 0));
    }
  }
  EXPECT_EQ(lateMisses, 0);
  EXPECT_EQ(cache.size(), 1000u);
  EXPECT_EQ(cache.Find(1500), nullptr);  // long gone
  EXPECT_NE(cache.Find(5000), nullptr);
  // Block 0 is the header: never held.
  cache.Put(0, ImageOf(0, 0));
  EXPECT_EQ(cache.Find(0), nullptr);
}

TEST(NodeCacheTest, CapacityZeroHoldsNothing) {
  NodeCache cache;
  cache.Put(5, ImageOf(5, 0));
  EXPECT_EQ(cache.Find(5), nullptr);
  cache.SetCapacity(4);
  cache.Put(5, ImageOf(5, 0));
  EXPECT_NE(cache.Find(5), nullptr);
  cache.SetCapacity(0);
  EXPECT_EQ(cache.Find(5), nullptr);
}

// An index file's cache serves reads only while its guard allows; refused reads go to the
// file and refresh the cached image.
TEST(NdxFileCacheTest, GuardDecidesWhetherTheCacheServes) {
  test::TempDir dir;
  const std::string path = dir.File("g.ndx");
  auto f = test::CreateNdx(path, 'C', 10);
  f->SetCacheCapacity(8);
  bool trusted = true;
  f->SetCacheGuard([&trusted] { return trusted; });
  NdxNode node;
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  const std::uint64_t reads = f->nodeReads();
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(f->nodeReads(), reads);  // served from the cache

  // Another writer puts one key into block 1 behind this file's back.
  {
    auto other = test::OpenNdx(path);
    NdxNode leaf(other->layout());
    const std::uint8_t key[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
    leaf.setRecord(0, 42);
    leaf.setKey(0, key);
    leaf.setCount(1);
    ASSERT_TRUE(other->WriteNode(1, leaf).ok());
    ASSERT_TRUE(other->Close().ok());
  }
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(node.count(), 0u);  // trusted: the stale image (the owner must clear it)
  trusted = false;
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(node.count(), 1u);
  EXPECT_EQ(node.record(0), 42u);
  EXPECT_EQ(f->nodeReads(), reads + 1);
  trusted = true;
  ASSERT_TRUE(f->ReadNode(1, &node).ok());  // the held image stays until the owner clears it
  EXPECT_EQ(node.count(), 0u);
  f->DropCache();
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(node.count(), 1u);
  EXPECT_EQ(f->nodeReads(), reads + 2);
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(f->nodeReads(), reads + 2);
}

// A block the guard refuses and the cache does not hold yet is kept for later.
TEST(NdxFileCacheTest, RefusedReadsFillTheCache) {
  test::TempDir dir;
  const std::string path = dir.File("f.ndx");
  auto f = test::CreateNdx(path, 'C', 10);
  f->SetCacheCapacity(8);
  bool trusted = false;
  f->SetCacheGuard([&trusted] { return trusted; });
  NdxNode node;
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  const std::uint64_t reads = f->nodeReads();
  trusted = true;
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(f->nodeReads(), reads);
}

TEST(NdxFileCacheTest, ReadAnchorDropsTheCache) {
  test::TempDir dir;
  const std::string path = dir.File("a.ndx");
  auto f = test::CreateNdx(path, 'C', 10);
  f->SetCacheCapacity(8);
  NdxNode node;
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  const std::uint64_t reads = f->nodeReads();
  ASSERT_TRUE(f->ReadAnchor().ok());  // the same root and next free block
  ASSERT_TRUE(f->ReadNode(1, &node).ok());
  EXPECT_EQ(f->nodeReads(), reads + 1);
}

}  // namespace
}  // namespace payquill
