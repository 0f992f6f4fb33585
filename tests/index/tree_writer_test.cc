// The bottom-up tree writer on its own: every entry count around the node boundaries of a
// small node gives a packed tree that the checker accepts and that walks in input order.
#include "index/tree_writer.h"

#include <gtest/gtest.h>

#include <array>

#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill::index {
namespace {

TEST(TreeWriterTest, PackedTreesOfEveryShapeReadBackInOrder) {
  test::TempDir dir;
  // Key length 100: 4 keys per node, so a few hundred entries give four and five levels.
  for (const std::uint32_t n :
       {0u, 1u, 4u, 5u, 16u, 17u, 20u, 21u, 64u, 65u, 84u, 85u, 341u, 500u, 1365u}) {
    const std::string path = dir.File("t" + std::to_string(n) + ".ndx");
    auto f = test::CreateNdx(path, 'C', 100);
    ASSERT_EQ(f->header().keysPerNode, 4);
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    TreeWriter writer(f->file(), f->layout(), 3 * 512);  // flushes every three nodes
    for (std::uint32_t i = 0; i < n; ++i) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%010u", i / 2);  // two entries per key
      std::string key(digits);
      key.resize(100, ' ');
      expected.emplace_back(key, i + 1);
      ASSERT_TRUE(writer.Add(test::Bytes(expected.back().first), i + 1).ok());
    }
    std::uint32_t root = 0;
    ASSERT_TRUE(writer.Finish(&root).ok());
    f->mutableHeader().rootBlock = root;
    f->mutableHeader().nextFreeBlock = root + 1;
    ASSERT_TRUE(f->WriteHeader(n, "T.DBF").ok());
    ASSERT_TRUE(f->Close().ok());
    auto g = test::OpenNdx(path);
    const TreeCheckResult check = CheckTree(*g, n);
    EXPECT_TRUE(check.ok()) << n << ": " << check.problems.front();
    EXPECT_EQ(check.keys, n);
    if (n > 0) EXPECT_EQ(test::Walk(*g), expected) << n;
    // Every leaf but the last is full: n div 4 full leaves plus one more for the rest.
    std::uint32_t leaves = 0;
    std::uint32_t fullLeaves = 0;
    for (std::uint32_t b = 1; b < root + 1; ++b) {
      NdxNode node(g->layout());
      ASSERT_TRUE(g->ReadNode(b, &node).ok());
      if (node.isLeaf()) {
        ++leaves;
        if (node.count() == 4) ++fullLeaves;
      }
    }
    EXPECT_EQ(leaves, n == 0 ? 1 : (n + 3) / 4) << n;
    EXPECT_EQ(fullLeaves, n / 4) << n;
  }
}

}  // namespace
}  // namespace payquill::index
