// One B-tree node of an index file (every block from 1 on).
//
//   OFFSET              SIZE       DESCRIPTION
//        0                 4       number of keys in the node (n)
//   4 + i * entrySize      4       entry i: child block number (0 in a leaf)
//   8 + i * entrySize      4       entry i: record number (leaf: the table record, from 1;
//                                  interior: 0)
//  12 + i * entrySize  keyLength   entry i: the key, then padding up to the entry size
//   4 + n * entrySize      4       interior nodes only: rightmost child (has no key)
//   rest                           0 as this engine writes it
//
// A node is a leaf when the child of its first entry (offset 4) is 0; this also holds for
// an empty leaf, while an interior node left with only its rightmost pointer has that
// pointer at offset 4. Within a node the entries ascend. In an interior node entry i leads
// to a subtree whose keys are all <= its key, and the key is the greatest of that subtree;
// the rightmost pointer leads to the keys greater than the last entry's.
//
// In memory an interior node is seen as n + 1 slots: slots 0..n-1 are the entries, slot n
// the rightmost pointer (whose child field sits where entry n's would). Inserting or
// removing a slot moves the rightmost pointer along with the entries.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "index/ndx_header.h"
#include "index/ndx_status.h"

namespace payquill {

struct NodeLayout {
  std::uint16_t keyLength = 0;
  std::uint16_t entrySize = 0;
  std::uint16_t keysPerNode = 0;

  static NodeLayout Of(const NdxHeader& h) { return {h.keyLength, h.entrySize, h.keysPerNode}; }
};

// A read-only look at a node image held elsewhere (a cached block), laid out as above.
// REQUIRES: the image holds kNdxBlockSize bytes and its count is at most keys per node.
class NodeView {
 public:
  NodeView(NodeLayout layout, const std::uint8_t* bytes) : layout_(layout), bytes_(bytes) {}

  std::uint32_t count() const { return Word(0); }
  bool isLeaf() const { return child(0) == 0; }
  std::uint32_t slots() const { return isLeaf() ? count() : count() + 1; }
  std::uint32_t child(std::uint32_t i) const { return Word(EntryOffset(i)); }
  std::uint32_t record(std::uint32_t i) const { return Word(EntryOffset(i) + 4); }
  std::span<const std::uint8_t> key(std::uint32_t i) const {
    return {bytes_ + EntryOffset(i) + 8, layout_.keyLength};
  }

 private:
  std::size_t EntryOffset(std::uint32_t i) const { return 4 + std::size_t{i} * layout_.entrySize; }
  std::uint32_t Word(std::size_t at) const {
    return std::uint32_t{bytes_[at]} | std::uint32_t{bytes_[at + 1]} << 8 |
           std::uint32_t{bytes_[at + 2]} << 16 | std::uint32_t{bytes_[at + 3]} << 24;
  }

  NodeLayout layout_;
  const std::uint8_t* bytes_;
};

class NdxNode {
 public:
  // Room for keysPerNode + 2 slots, so a full node can take one more before it is split.
  static constexpr std::size_t kCapacity = 2 * kNdxBlockSize;

  NdxNode() = default;
  explicit NdxNode(NodeLayout layout) : layout_(layout) {}

  // An empty leaf (all zeros).
  static NdxNode EmptyLeaf(NodeLayout layout) { return NdxNode(layout); }

  // Reads a block image. Refuses (code 254) a key count above keys per node.
  IndexStatus Decode(std::span<const std::uint8_t, kNdxBlockSize> block);
  // The same for a node of `layout` (this node's layout is replaced).
  IndexStatus Decode(NodeLayout layout, std::span<const std::uint8_t, kNdxBlockSize> block) {
    layout_ = layout;
    return Decode(block);
  }
  // Writes the block image: the used part as held, zeros after it.
  // REQUIRES: count() <= keysPerNode.
  void Encode(std::span<std::uint8_t, kNdxBlockSize> block) const;

  const NodeLayout& layout() const { return layout_; }
  NodeView view() const { return NodeView(layout_, bytes_.data()); }
  std::uint32_t count() const;
  void setCount(std::uint32_t n);
  bool isLeaf() const { return child(0) == 0; }
  // Slots of the node: count() for a leaf, count() + 1 for an interior node.
  std::uint32_t slots() const { return isLeaf() ? count() : count() + 1; }

  std::uint32_t child(std::uint32_t i) const;
  std::uint32_t record(std::uint32_t i) const;
  std::span<const std::uint8_t> key(std::uint32_t i) const;
  void setChild(std::uint32_t i, std::uint32_t block);
  void setRecord(std::uint32_t i, std::uint32_t record);
  void setKey(std::uint32_t i, std::span<const std::uint8_t> key);

  // Opens a slot at i (slots i.. move up one entry) without changing the count.
  void OpenSlot(std::uint32_t i, std::uint32_t slotsNow);
  // Closes slot i (slots after it move down one entry) without changing the count.
  void CloseSlot(std::uint32_t i, std::uint32_t slotsNow);
  // Copies slots [from, from + n) of `src` to slot 0.. of this node.
  void CopySlots(const NdxNode& src, std::uint32_t from, std::uint32_t n);
  // Zeros every byte after slot `slotsUsed` - 1 (the child field of slot n for interior).
  void ClearFrom(std::uint32_t slotsUsed);

 private:
  std::size_t EntryOffset(std::uint32_t i) const { return 4 + std::size_t{i} * layout_.entrySize; }

  NodeLayout layout_;
  std::array<std::uint8_t, kCapacity> bytes_{};
};

}  // namespace payquill
