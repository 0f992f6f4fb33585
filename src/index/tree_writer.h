// Writes the packed B-tree of an index build bottom-up, from entries that arrive in key
// order, strictly sequentially: the n-th node finished is block n (from offset 512 on),
// and no node is read or written twice.
//
// One node buffer per level (level 0 is the leaf being filled). When a full leaf must take
// another entry it is written and the level above receives a pointer to it: as a keyed
// entry carrying the leaf's last key while that node has room, else as its rightmost
// pointer, which finishes that node too, and so on upwards. Finish writes the leaf (also an
// empty one) and then every higher level that holds a key, each with the last written
// block as its rightmost pointer; the last node written is the root. Every leaf but the
// last holds keys-per-node keys; leaves on the right edge may sit higher than the others.
//
// Finished nodes collect in a write buffer that is flushed in whole blocks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "index/ndx_node.h"
#include "index/ndx_status.h"
#include "platform/env.h"

namespace payquill::index {

class TreeWriter {
 public:
  // `bufferBytes` is rounded down to whole blocks (at least one).
  TreeWriter(platform::File& file, NodeLayout layout, std::size_t bufferBytes);

  // Appends the next leaf entry. Keys must arrive in order.
  IndexStatus Add(std::span<const std::uint8_t> key, std::uint32_t record);
  // Writes what is left. *root is the root block; the file then holds *root + 1 blocks.
  IndexStatus Finish(std::uint32_t* root);

  std::uint64_t entries() const { return entries_; }

 private:
  // Node buffer of a level, created on first use.
  NdxNode& Level(std::size_t level);
  IndexStatus Emit(const NdxNode& node, std::uint32_t* block);
  IndexStatus FlushBuffer();

  platform::File& file_;
  NodeLayout layout_;
  std::vector<NdxNode> levels_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint32_t bufferFirstBlock_ = 1;  // block number of buffer_[0]
  std::uint32_t nextBlock_ = 1;
  std::uint32_t lastWritten_ = 0;
  std::uint64_t entries_ = 0;
};

}  // namespace payquill::index
