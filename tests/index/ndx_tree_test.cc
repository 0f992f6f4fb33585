/*
 * Checks inserting, removing, seeking and stepping in an index tree. Small cases compare exact
 * blocks, counts and keys; a long random run compares the index with a sorted list in memory.
 * InsertOk opens a new NdxTree over the same NdxFile each time, so what carries over between
 * inserts lives in the file, not in the tree object. CheckTree judges the shape as a whole, and
 * the last two tests damage a node on purpose to see that errors are reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

using test::Bytes;

// Zero padding makes text order equal number order: Key10(26) is K000000026, exactly 10
// characters. This holds for 0 to 999999999.
std::string Key10(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%09d", i);
  return buf;
}

// A refused duplicate is still a success: the status is ok and only inserted is false. ASSERT_TRUE
// returns from this helper alone, so the calling test goes on after a failure.
void InsertOk(NdxFile& f, const std::string& key, std::uint32_t record, bool unique = false,
              bool expectInserted = true) {
  NdxTree t(f);
  bool inserted = false;
  const IndexStatus s = t.Insert(Bytes(key), record, unique, &inserted);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_EQ(inserted, expectInserted) << key;
}

TEST(NdxTreeTest, TwentySixthKeySplitsTheRootLeaf) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("split.ndx"), 'C', 10);
  ASSERT_EQ(f->header().keysPerNode, 25);
  // The even keys 2, 4 .. 50 fill the leaf exactly and leave gaps, so the 26th key can be aimed at
  // either half.
  for (int i = 1; i <= 25; ++i) InsertOk(*f, Key10(i * 2), i);
  EXPECT_EQ(f->header().rootBlock, 1u);
  // The 26th key sorts above the 13th old key: it joins the upper half.
  InsertOk(*f, Key10(51), 26);
  // The old leaf keeps block 1, its upper half goes to block 2 and the new root to block 3, which
  // leaves 4 as the next free block.
  EXPECT_EQ(f->header().rootBlock, 3u);
  EXPECT_EQ(f->header().nextFreeBlock, 4u);
  NdxNode lower, upper, root;
  ASSERT_TRUE(f->ReadNode(1, &lower).ok());
  ASSERT_TRUE(f->ReadNode(2, &upper).ok());
  ASSERT_TRUE(f->ReadNode(3, &root).ok());
  EXPECT_EQ(lower.count(), 13u);
  EXPECT_EQ(upper.count(), 13u);  // the upper 12 old keys and the new one
  // The 13th old key is 13 * 2 = 26, so the upper node begins with the 14th, 28.
  EXPECT_EQ(std::string(lower.key(12).begin(), lower.key(12).end()), Key10(26));
  EXPECT_EQ(std::string(upper.key(0).begin(), upper.key(0).end()), Key10(28));
  EXPECT_EQ(std::string(upper.key(12).begin(), upper.key(12).end()), Key10(51));
  // An interior node has one child more than its count: child(0) holds the keys up to key(0),
  // child(1) those above it. Its key repeats the last key of the left child, and its record number
  // is 0.
  EXPECT_EQ(root.count(), 1u);
  EXPECT_EQ(root.child(0), 1u);
  EXPECT_EQ(root.record(0), 0u);
  EXPECT_EQ(std::string(root.key(0).begin(), root.key(0).end()), Key10(26));
  EXPECT_EQ(root.child(1), 2u);
  ASSERT_TRUE(f->WriteHeader(26, "T.DBF").ok());
  const TreeCheckResult check = CheckTree(*f, 26);
  EXPECT_TRUE(check.ok()) << check.problems.front();
}

TEST(NdxTreeTest, TwentySixthKeyInTheLowerHalfStaysInTheOldNode) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("split.ndx"), 'C', 10);
  for (int i = 1; i <= 25; ++i) InsertOk(*f, Key10(i * 2), i);
  InsertOk(*f, Key10(1), 26);
  NdxNode lower, upper;
  ASSERT_TRUE(f->ReadNode(1, &lower).ok());
  ASSERT_TRUE(f->ReadNode(2, &upper).ok());
  // Key 1 sorts below all the others: the lower node has its 13 old keys plus this one, the upper
  // its 12 old keys.
  EXPECT_EQ(lower.count(), 14u);
  EXPECT_EQ(upper.count(), 12u);
  EXPECT_EQ(std::string(lower.key(0).begin(), lower.key(0).end()), Key10(1));
  ASSERT_TRUE(f->WriteHeader(26, "T.DBF").ok());
  EXPECT_TRUE(CheckTree(*f, 26).ok());
}

TEST(NdxTreeTest, DuplicatesComeNewestFirst) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("dup.ndx"), 'C', 3);
  InsertOk(*f, "BBB", 1);
  InsertOk(*f, "AAA", 2);
  InsertOk(*f, "BBB", 3);
  InsertOk(*f, "BBB", 4);
  // A new entry goes in front of the entries with an equal key, so records 1, 3, 4 of BBB come
  // back as 4, 3, 1.
  const auto order = test::Walk(*f);
  const std::vector<std::pair<std::string, std::uint32_t>> want = {
      {"AAA", 2}, {"BBB", 4}, {"BBB", 3}, {"BBB", 1}};
  EXPECT_EQ(order, want);
}

TEST(NdxTreeTest, UniqueIndexKeepsTheFirstRecord) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("u.ndx"), 'C', 3, true);
  InsertOk(*f, "BBB", 1, true);
  InsertOk(*f, "BBB", 2, true, false);
  const auto order = test::Walk(*f);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0].second, 1u);
}

TEST(NdxTreeTest, DeletingTheOnlyKeyLeavesAnEmptyIndex) {
  test::TempDir dir;
  const std::string path = dir.File("one.ndx");
  auto f = test::CreateNdx(path, 'N', 8);
  const std::string k = EncodeNumericKey(42);
  InsertOk(*f, k, 1);
  NdxTree t(*f);
  ASSERT_TRUE(t.Remove(Bytes(k), 1).ok());
  // The emptied leaf stays as the root, so the index keeps a valid block 1 and the next free block
  // does not move.
  EXPECT_EQ(f->header().rootBlock, 1u);
  EXPECT_EQ(f->header().nextFreeBlock, 2u);
  NdxNode leaf;
  ASSERT_TRUE(f->ReadNode(1, &leaf).ok());
  EXPECT_EQ(leaf.count(), 0u);
  ASSERT_TRUE(t.Seek(Bytes(k)).ok());
  EXPECT_FALSE(t.found());
  EXPECT_TRUE(t.eof());
  // Removing a key that is not there is an error, unlike seeking it, which succeeds and sets EOF.
  EXPECT_EQ(t.Remove(Bytes(k), 1).code, 254);
}

TEST(NdxTreeTest, SeekPastTheLastKeyGivesEofAndNotFound) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("s.ndx"), 'C', 10);
  for (int i = 1; i <= 100; ++i) InsertOk(*f, Key10(i), i);
  NdxTree t(*f);
  ASSERT_TRUE(t.Seek(Bytes(Key10(101))).ok());
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.found());
  // Between two keys: the next greater key, not found.
  ASSERT_TRUE(t.Seek(Bytes("K00000005/")).ok());
  EXPECT_FALSE(t.found());
  // The character / comes just before 0 in ASCII, so the sought key falls between K000000049 and
  // K000000050.
  EXPECT_EQ(t.record(), 50u);
  // From EOF the way back leads to the last key.
  ASSERT_TRUE(t.Seek(Bytes(Key10(200))).ok());
  bool moved = false;
  ASSERT_TRUE(t.Prior(&moved).ok());
  EXPECT_TRUE(moved);
  EXPECT_EQ(t.record(), 100u);
  // Next at the last key sets EOF and stays.
  ASSERT_TRUE(t.Last().ok());
  ASSERT_TRUE(t.Next(&moved).ok());
  EXPECT_FALSE(moved);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.record(), 100u);
  ASSERT_TRUE(t.First().ok());
  ASSERT_TRUE(t.Prior(&moved).ok());
  EXPECT_FALSE(moved);
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.record(), 1u);
}

// A model of the index: (key, record) in index order, equal keys newest first.
struct Model {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  void Insert(const std::string& k, std::uint32_t r) {
    // lower_bound gives the first entry not less than k, so inserting there puts the new record
    // before its equals, as the index does.
    auto it = std::lower_bound(entries.begin(), entries.end(), k,
                               [](const auto& e, const std::string& key) { return e.first < key; });
    entries.insert(it, {k, r});
  }
  void Remove(const std::string& k, std::uint32_t r) {
    // The pair must be present, since erasing end() is undefined; the callers take it from
    // entries.
    entries.erase(std::find(entries.begin(), entries.end(), std::make_pair(k, r)));
  }
};

class NdxTreeRandomTest : public ::testing::TestWithParam<int> {};

TEST_P(NdxTreeRandomTest, InsertsAndRemovesKeepOrderAndShape) {
  const int keyLength = GetParam();
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("r.ndx"), 'C', keyLength);
  // A fixed seed for each key length makes a failing run repeatable.
  std::mt19937 rng(keyLength * 7919);
  Model model;
  std::vector<std::string> recordKey(1);  // [record] = current key, "" when removed
  auto randomKey = [&] {
    std::string k(keyLength, 'A');
    // With four letters a key of length 1 has only 4 possible values, so equal keys fill whole
    // nodes; length 3 allows 64.
    for (char& c : k) c = static_cast<char>('A' + rng() % 4);  // many duplicates
    return k;
  };
  for (int step = 0; step < 3000; ++step) {
    const int action = rng() % 10;
    // About six steps in ten insert, so the index grows by roughly 600 entries over the run. Below
    // five entries every step inserts, which also keeps the modulo below from dividing by zero.
    if (action < 6 || model.entries.size() < 5) {
      const std::string k = randomKey();
      recordKey.push_back(k);
      // Slot 0 is filled from the start, so the first record number is 1.
      const std::uint32_t r = recordKey.size() - 1;
      InsertOk(*f, k, r);
      model.Insert(k, r);
    } else {
      const auto& e = model.entries[rng() % model.entries.size()];
      // Copies are needed because e refers into the vector that model.Remove changes.
      const std::string k = e.first;
      const std::uint32_t r = e.second;
      NdxTree t(*f);
      const IndexStatus s = t.Remove(Bytes(k), r);
      ASSERT_TRUE(s.ok()) << s.message;
      model.Remove(k, r);
    }
    if (step % 100 == 99) {
      ASSERT_EQ(test::Walk(*f), model.entries) << "step " << step;
      ASSERT_TRUE(f->WriteHeader(0, "").ok());
      const TreeCheckResult check = CheckTree(*f);
      ASSERT_TRUE(check.ok()) << "step " << step << ": " << check.problems.front();
    }
  }
  // Down to nothing: the index ends empty with root 1.
  while (!model.entries.empty()) {
    // Taken by value, since Remove erases the entry it came from. Going from the back empties the
    // tree from its right end.
    const auto e = model.entries.back();
    NdxTree t(*f);
    ASSERT_TRUE(t.Remove(Bytes(e.first), e.second).ok());
    model.Remove(e.first, e.second);
  }
  EXPECT_EQ(f->header().rootBlock, 1u);
  EXPECT_TRUE(test::Walk(*f).empty());
}

// Key lengths that are and are not multiples of 4, down to 4 keys per node.
INSTANTIATE_TEST_SUITE_P(KeyLengths, NdxTreeRandomTest, ::testing::Values(1, 3, 8, 10, 100));

TEST(NdxTreeTest, CheckerFindsABrokenInteriorKeyAndAMissingRecord) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("c.ndx"), 'C', 10);
  for (int i = 1; i <= 60; ++i) InsertOk(*f, Key10(i), i);
  ASSERT_TRUE(f->WriteHeader(60, "T.DBF").ok());
  ASSERT_TRUE(CheckTree(*f, 60).ok());
  EXPECT_FALSE(CheckTree(*f, 61).ok());  // record 61 is not in the index
  NdxNode root;
  ASSERT_TRUE(f->ReadNode(f->header().rootBlock, &root).ok());
  // Sixty keys do not fit in one node of 25, so the root is interior. Key10(0) is lower than every
  // key in its left child, which breaks the order.
  root.setKey(0, Bytes(Key10(0)));
  ASSERT_TRUE(f->WriteNode(f->header().rootBlock, root).ok());
  const TreeCheckResult check = CheckTree(*f, 60);
  ASSERT_FALSE(check.ok());
}

TEST(NdxTreeTest, CorruptedChildCycleIsReportedNotFollowedForever) {
  test::TempDir dir;
  auto f = test::CreateNdx(dir.File("cyc.ndx"), 'C', 10);
  for (int i = 1; i <= 60; ++i) InsertOk(*f, Key10(i), i);
  NdxNode root;
  const std::uint32_t rootBlock = f->header().rootBlock;
  ASSERT_TRUE(f->ReadNode(rootBlock, &root).ok());
  // The root becomes its own first child, so a descent to the first key would never reach a leaf.
  // First and CheckTree must both return with an error.
  root.setChild(0, rootBlock);
  ASSERT_TRUE(f->WriteNode(rootBlock, root).ok());
  NdxTree t(*f);
  EXPECT_FALSE(t.First().ok());
  EXPECT_FALSE(CheckTree(*f).ok());
}

}  // namespace
}  // namespace payquill
