/*
 * Reads and edits the raw byte image of one B-tree node, addressing each field by its offset. The
 * buffer is larger than a block, so a full node can briefly hold an extra slot while it is being
 * split. The slot operations move bytes only; the caller sets the count itself and passes the
 * current number of slots.
 */
#include "index/ndx_node.h"

#include <algorithm>
#include <cstring>

#include "engine/coding.h"

namespace payquill {

IndexStatus NdxNode::Decode(std::span<const std::uint8_t, kNdxBlockSize> block) {
  std::copy(block.begin(), block.end(), bytes_.begin());
  // Clears the spare half, so that nothing from a node held here earlier remains behind the block.
  std::fill(bytes_.begin() + kNdxBlockSize, bytes_.end(), std::uint8_t{0});
  if (count() > layout_.keysPerNode) {
    return IndexStatus::Error(254, "Invalid key count " + std::to_string(count()) + " in node");
  }
  return IndexStatus::Ok();
}

void NdxNode::Encode(std::span<std::uint8_t, kNdxBlockSize> block) const {
  const std::uint32_t n = count();
  // An interior node has 4 more bytes in use, its rightmost pointer. With 3 keys and 20-byte
  // entries that is 4 + 60 + 4 = 68 bytes.
  std::size_t used = EntryOffset(n) + (isLeaf() ? 0 : 4);
  used = std::min(used, kNdxBlockSize);
  std::copy(bytes_.begin(), bytes_.begin() + used, block.begin());
  std::fill(block.begin() + used, block.end(), std::uint8_t{0});
}

std::uint32_t NdxNode::count() const {
  return DecodeFixed32(std::span<const std::uint8_t>(bytes_).subspan<0, 4>());
}

void NdxNode::setCount(std::uint32_t n) { EncodeFixed32(std::span(bytes_).subspan<0, 4>(), n); }

std::uint32_t NdxNode::child(std::uint32_t i) const {
  return DecodeFixed32(std::span<const std::uint8_t, 4>(bytes_.data() + EntryOffset(i), 4));
}

std::uint32_t NdxNode::record(std::uint32_t i) const {
  return DecodeFixed32(std::span<const std::uint8_t, 4>(bytes_.data() + EntryOffset(i) + 4, 4));
}

std::span<const std::uint8_t> NdxNode::key(std::uint32_t i) const {
  return {bytes_.data() + EntryOffset(i) + 8, layout_.keyLength};
}

void NdxNode::setChild(std::uint32_t i, std::uint32_t block) {
  EncodeFixed32(std::span<std::uint8_t, 4>(bytes_.data() + EntryOffset(i), 4), block);
}

void NdxNode::setRecord(std::uint32_t i, std::uint32_t record) {
  EncodeFixed32(std::span<std::uint8_t, 4>(bytes_.data() + EntryOffset(i) + 4, 4), record);
}

void NdxNode::setKey(std::uint32_t i, std::span<const std::uint8_t> key) {
  std::uint8_t* dst = bytes_.data() + EntryOffset(i) + 8;
  // A longer key is cut to the key length, which lets callers pass a buffer of maximum size. A
  // shorter one is zero-filled to the end of the entry.
  const std::size_t n = std::min<std::size_t>(key.size(), layout_.keyLength);
  std::memcpy(dst, key.data(), n);
  std::memset(dst + n, 0, layout_.entrySize - 8 - n);
}

void NdxNode::OpenSlot(std::uint32_t i, std::uint32_t slotsNow) {
  const std::size_t from = EntryOffset(i);
  const std::size_t end = EntryOffset(slotsNow);
  // The ranges overlap, hence memmove. With i equal to slotsNow nothing moves and an empty slot is
  // appended.
  std::memmove(bytes_.data() + from + layout_.entrySize, bytes_.data() + from, end - from);
  std::memset(bytes_.data() + from, 0, layout_.entrySize);
}

void NdxNode::CloseSlot(std::uint32_t i, std::uint32_t slotsNow) {
  const std::size_t from = EntryOffset(i);
  const std::size_t end = EntryOffset(slotsNow);
  // Needs i < slotsNow, or the length below would wrap around.
  std::memmove(bytes_.data() + from, bytes_.data() + from + layout_.entrySize,
               end - from - layout_.entrySize);
  std::memset(bytes_.data() + end - layout_.entrySize, 0, layout_.entrySize);
}

void NdxNode::CopySlots(const NdxNode& src, std::uint32_t from, std::uint32_t n) {
  std::memcpy(bytes_.data() + EntryOffset(0), src.bytes_.data() + src.EntryOffset(from),
              std::size_t{n} * layout_.entrySize);
}

void NdxNode::ClearFrom(std::uint32_t slotsUsed) {
  std::size_t from = EntryOffset(slotsUsed);
  // The last slot of an interior node is the rightmost pointer, so its child field stays and its
  // record and key are wiped. For 3 slots of 20 bytes clearing starts at 48, in a leaf at 64.
  // isLeaf() reads slot 0, so the slots must be in place first.
  if (!isLeaf() && slotsUsed > 0) from = EntryOffset(slotsUsed - 1) + 4;
  if (from < bytes_.size()) std::fill(bytes_.begin() + from, bytes_.end(), std::uint8_t{0});
}

}  // namespace payquill
