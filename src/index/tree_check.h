// A consistency check of an index file's B-tree, for tests, for quilldb check and for
// files of other programs. It reads every reachable node once and reports, in words:
//   - a node that cannot be read, a block reached twice (shared subtree or cycle), a block
//     at or beyond the header's next free block, a next free block that is not the file's
//     block count;
//   - keys that do not ascend within a node, or that leave the range their parent gives;
//   - an interior key that is not the greatest key of its subtree;
//   - with a record count: a leaf record number outside 1..count, a record that appears
//     twice, and (unless the index is unique) a record that does not appear at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/ndx_file.h"

namespace payquill {

// One leaf entry as the walk met it.
struct TreeEntry {
  std::uint32_t record = 0;
  std::vector<std::uint8_t> key;  // key length bytes
};

struct TreeCheckResult {
  std::vector<std::string> problems;
  std::uint64_t keys = 0;      // leaf entries reached
  std::uint32_t nodes = 0;     // nodes reached
  std::uint32_t maxDepth = 0;  // levels on the longest root-to-leaf path
  bool ok() const { return problems.empty(); }
};

// With `entries`, every leaf entry reached is added to it in tree order.
TreeCheckResult CheckTree(NdxFile& file, std::optional<std::uint32_t> recordCount = std::nullopt,
                          std::vector<TreeEntry>* entries = nullptr);

}  // namespace payquill
