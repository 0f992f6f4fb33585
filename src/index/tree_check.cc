/*
 * Checks the structure of an index tree by one recursive walk from the root, collecting problems
 * as text instead of stopping at the first. Each call of Walk gets the key bounds set by the nodes
 * above and hands back the greatest key it found, which the caller compares with its own key for
 * that child. Leaves also feed the per-record counters, which Run examines after the walk to find
 * records that were not reached.
 */
#include "index/tree_check.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "index/ndx_key.h"
#include "index/ndx_tree.h"

namespace payquill {
namespace {

using Key = std::vector<std::uint8_t>;

// Good for one Run: the counters and visited blocks accumulate, and the result is moved out at the
// end.
class Checker {
 public:
  Checker(NdxFile& file, std::optional<std::uint32_t> recordCount, std::vector<TreeEntry>* entries)
      : file_(file), recordCount_(recordCount), entries_(entries) {
    // Counters are indexed by record number directly, so 3 records need 4 elements and element 0
    // stays unused.
    if (recordCount_) seen_.assign(std::size_t{*recordCount_} + 1, 0);
  }

  TreeCheckResult Run() {
    const NdxHeader& h = file_.header();
    std::uint32_t blocks = 0;
    if (IndexStatus s = file_.BlockCount(&blocks); !s.ok()) {
      Problem(s.message);
    } else if (blocks != h.nextFreeBlock) {
      Problem("next free block " + std::to_string(h.nextFreeBlock) + " but the file holds " +
              std::to_string(blocks) + " blocks");
    }
    Key greatest;
    Walk(h.rootBlock, nullptr, nullptr, 1, &greatest);
    // A unique index leaves out records whose key it already holds, so a missing record is a
    // problem only in a non-unique one.
    if (recordCount_ && h.unique == 0) {
      for (std::uint32_t r = 1; r <= *recordCount_; ++r) {
        if (seen_[r] == 0) Problem("record " + std::to_string(r) + " is not in the index");
      }
    }
    return std::move(result_);
  }

 private:
  void Problem(std::string text) {
    if (result_.problems.size() < 100) result_.problems.push_back(std::move(text));
  }

  int Compare(const std::uint8_t* a, const std::uint8_t* b) const {
    const std::size_t len = file_.header().keyLength;
    return CompareKeys(file_.keyKind(), {a, len}, {b, len}, len);
  }

  // Walks the subtree at `block`; every key must be > *low (when given) and <= *high (when
  // given). Sets *greatest to the subtree's greatest key (empty when it holds none).
  void Walk(std::uint32_t block, const Key* low, const Key* high, std::uint32_t depth,
            Key* greatest) {
    // Cleared before any early return, so a subtree that cannot be read hands back an empty key,
    // which the caller's size test catches.
    greatest->clear();
    const std::string where = "block " + std::to_string(block);
    if (depth > NdxTree::kMaxDepth) {
      Problem(where + ": tree deeper than " + std::to_string(NdxTree::kMaxDepth) + " levels");
      return;
    }
    // Marking the block before descending ends a cycle of child pointers at its first repeat and
    // also catches two parents sharing a child.
    if (!visited_.insert(block).second) {
      Problem(where + " is reached more than once");
      return;
    }
    NdxNode node;
    if (IndexStatus s = file_.ReadNode(block, &node); !s.ok()) {
      Problem(where + ": " + s.message);
      return;
    }
    ++result_.nodes;
    result_.maxDepth = std::max(result_.maxDepth, depth);
    const std::uint32_t n = node.count();
    const std::size_t len = file_.header().keyLength;
    const bool unique = file_.header().unique != 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* k = node.key(i).data();
      if (i > 0) {
        const int c = Compare(node.key(i - 1).data(), k);
        // Equal neighbours are accepted except in a leaf of a unique index.
        if (c > 0 || (c == 0 && unique && node.isLeaf())) {
          Problem(where + ": key " + std::to_string(i) + " does not ascend");
        }
      }
      // A key equal to the lower bound passes, since a run of equal keys may continue from one
      // subtree into the next.
      if (low && Compare(k, low->data()) < 0) {
        Problem(where + ": key " + std::to_string(i) + " below its parent's range");
      }
      if (high && Compare(k, high->data()) > 0) {
        Problem(where + ": key " + std::to_string(i) + " above its parent's key");
      }
    }
    if (node.isLeaf()) {
      result_.keys += n;
      for (std::uint32_t i = 0; i < n; ++i) {
        CountRecord(where, node.record(i));
        if (entries_ != nullptr) {
          entries_->push_back({node.record(i), Key(node.key(i).begin(), node.key(i).end())});
        }
      }
      if (n > 0) greatest->assign(node.key(n - 1).begin(), node.key(n - 1).end());
      // An empty leaf is allowed only as the root, which is how an index without entries looks.
      if (n == 0 && block != file_.header().rootBlock) Problem(where + ": empty leaf");
      return;
    }
    Key previous;
    bool havePrevious = low != nullptr;
    if (low) previous = *low;
    // n keys separate n + 1 children. With keys 10 and 20 and inherited bounds 5 and 30, the
    // children are checked against 5 to 10, 10 to 20 and 20 to 30.
    for (std::uint32_t i = 0; i <= n; ++i) {
      Key entryKey;
      const bool keyed = i < n;
      if (keyed) entryKey.assign(node.key(i).begin(), node.key(i).end());
      Key sub;
      Walk(node.child(i), havePrevious ? &previous : nullptr, keyed ? &entryKey : high, depth + 1,
           &sub);
      // The size is tested first because Compare reads len bytes, which an empty key does not
      // have.
      if (keyed && (sub.size() != len || Compare(sub.data(), entryKey.data()) != 0)) {
        Problem(where + ": key " + std::to_string(i) +
                " is not the greatest key of its subtree (block " + std::to_string(node.child(i)) +
                ")");
      }
      if (keyed) {
        previous = entryKey;
        havePrevious = true;
      } else {
        *greatest = sub;
      }
    }
  }

  void CountRecord(const std::string& where, std::uint32_t record) {
    if (!recordCount_) return;
    // Returning here also keeps a bad record number from indexing outside the counters.
    if (record < 1 || record > *recordCount_) {
      Problem(where + ": record number " + std::to_string(record) + " outside 1.." +
              std::to_string(*recordCount_));
      return;
    }
    // Testing for exactly 2 reports the second occurrence and stays quiet on the third.
    if (++seen_[record] == 2) Problem("record " + std::to_string(record) + " appears twice");
  }

  NdxFile& file_;
  std::optional<std::uint32_t> recordCount_;
  std::vector<TreeEntry>* entries_;
  std::vector<std::uint8_t> seen_;
  std::unordered_set<std::uint32_t> visited_;
  TreeCheckResult result_;
};

}  // namespace

// Entries are appended in leaf order, left to right, to whatever the vector already holds; a null
// pointer skips the collecting.
TreeCheckResult CheckTree(NdxFile& file, std::optional<std::uint32_t> recordCount,
                          std::vector<TreeEntry>* entries) {
  return Checker(file, recordCount, entries).Run();
}

}  // namespace payquill
