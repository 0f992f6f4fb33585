/*
 * Turns a sorted stream of entries into finished index blocks without ever seeking back. Add fills
 * the leaf and passes the block number of a full one up the levels; Finish does the same for the
 * nodes still open. Both go through Emit, which gives a node the next block number and encodes it
 * into a buffer that FlushBuffer sends to the file.
 */
#include "index/tree_writer.h"

#include <algorithm>

namespace payquill::index {
namespace {

constexpr const char* kTag = " [MakeIndex]";
constexpr std::uint16_t kWriteFault = 29;

}  // namespace

TreeWriter::TreeWriter(platform::File& file, NodeLayout layout, std::size_t bufferBytes)
    : file_(file),
      layout_(layout),
      buffer_(std::max<std::size_t>(bufferBytes / kNdxBlockSize, 1) * kNdxBlockSize) {
  levels_.reserve(8);
  levels_.emplace_back(layout_);
}

NdxNode& TreeWriter::Level(std::size_t level) {
  while (levels_.size() <= level) levels_.emplace_back(layout_);
  return levels_[level];
}

IndexStatus TreeWriter::FlushBuffer() {
  if (used_ == 0) return IndexStatus::Ok();
  const std::uint64_t offset = std::uint64_t{bufferFirstBlock_} * kNdxBlockSize;
  const platform::IoResult r = file_.WriteAt(offset, std::span(buffer_).first(used_));
  // The buffer position moves on only after a complete write; a short write without an error code
  // counts as kWriteFault.
  if (r.error != 0 || r.count != used_) {
    return IndexStatus::Error(r.error != 0 ? static_cast<std::uint16_t>(r.error) : kWriteFault,
                              kTag);
  }
  bufferFirstBlock_ += static_cast<std::uint32_t>(used_ / kNdxBlockSize);
  used_ = 0;
  return IndexStatus::Ok();
}

IndexStatus TreeWriter::Emit(const NdxNode& node, std::uint32_t* block) {
  if (used_ == buffer_.size()) {
    if (IndexStatus s = FlushBuffer(); !s.ok()) return s;
  }
  node.Encode(std::span(buffer_).subspan(used_).first<kNdxBlockSize>());
  used_ += kNdxBlockSize;
  lastWritten_ = nextBlock_++;
  *block = lastWritten_;
  return IndexStatus::Ok();
}

IndexStatus TreeWriter::Add(std::span<const std::uint8_t> key, std::uint32_t record) {
  NdxNode& leaf = levels_[0];
  const std::uint32_t kpn = layout_.keysPerNode;
  if (leaf.count() >= kpn) {
    std::uint32_t block = 0;
    if (IndexStatus s = Emit(leaf, &block); !s.ok()) return s;
    // With two keys per node, the seventh entry writes the third leaf as block 3. Level 1 already
    // has two keys, so it takes 3 as its rightmost pointer and becomes block 4, and level 2 gets
    // child 4 with the sixth key.
    for (std::size_t level = 1;; ++level) {
      NdxNode& node = Level(level);
      const std::uint32_t n = node.count();
      node.setChild(n, block);
      if (n < kpn) {
        // A keyed entry: the greatest key of the subtree just finished.
        node.setRecord(n, 0);
        node.setKey(n, levels_[0].key(kpn - 1));
        node.setCount(n + 1);
        break;
      }
      // Full: the pointer becomes the rightmost one and the node is finished too.
      if (IndexStatus s = Emit(node, &block); !s.ok()) return s;
      levels_[level] = NdxNode(layout_);
    }
    levels_[0] = NdxNode(layout_);
  }
  // Looked up again because Level may have grown levels_ and moved the nodes, which would leave
  // the first reference dangling.
  NdxNode& target = levels_[0];
  const std::uint32_t i = target.count();
  target.setChild(i, 0);
  target.setRecord(i, record);
  target.setKey(i, key);
  target.setCount(i + 1);
  ++entries_;
  return IndexStatus::Ok();
}

IndexStatus TreeWriter::Finish(std::uint32_t* root) {
  std::uint32_t block = 0;
  if (IndexStatus s = Emit(levels_[0], &block); !s.ok()) return s;
  for (std::size_t level = 1; level < levels_.size(); ++level) {
    NdxNode& node = levels_[level];
    const std::uint32_t n = node.count();
    // A level without keys adds no node: the block below is passed on to the next level that has
    // some.
    if (n == 0) continue;
    node.setChild(n, block);
    if (IndexStatus s = Emit(node, &block); !s.ok()) return s;
  }
  if (IndexStatus s = FlushBuffer(); !s.ok()) return s;
  *root = lastWritten_;
  return IndexStatus::Ok();
}

}  // namespace payquill::index
