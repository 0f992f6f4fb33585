// A cache of index node images (512-byte blocks) keyed by block number.
//
// Holds at most `capacity` images; memory grows with the images actually held (chunks of
// kChunkImages images, a lookup table of twice the slots in use), so a small index costs
// little whatever the capacity. Replacement is CLOCK (second chance): every hit marks its
// slot; a new image goes into the first unmarked slot the hand reaches, clearing the marks
// it passes. The nodes near the root, touched by every descent, keep their marks and stay;
// leaves touched once make way. Lookup is an open-addressing table (linear probing, block
// number 0 marks a free cell: block 0 is the header, never a node).
//
// The images are plain copies of the file's blocks; the owner keeps them equal to the file
// (write-through) and clears the cache whenever the file may have changed under it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "index/ndx_header.h"

namespace payquill {

class NodeCache {
 public:
  using Image = std::array<std::uint8_t, kNdxBlockSize>;

  NodeCache() = default;
  NodeCache(const NodeCache&) = delete;
  NodeCache& operator=(const NodeCache&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return blocks_.size(); }
  // Changes the capacity; the cache is emptied. 0 switches it off.
  void SetCapacity(std::size_t capacity);
  // Drops every image (the memory stays for reuse).
  void Clear();

  // The image of `block`, or nullptr. The pointer is valid until the next Put or Clear.
  const Image* Find(std::uint32_t block);
  // Stores (or replaces) the image of `block`. Does nothing with capacity 0 or block 0.
  void Put(std::uint32_t block, std::span<const std::uint8_t, kNdxBlockSize> image);

 private:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;
  static constexpr std::size_t kChunkImages = 64;  // 32 KiB

  std::size_t Home(std::uint32_t block) const {
    return (block * 0x9E3779B1u) & (table_.size() - 1);
  }
  // The table cell of `block`, or the free cell where it would go.
  std::size_t Probe(std::uint32_t block) const;
  void Unlink(std::size_t cell);
  std::uint32_t Victim();
  // A new slot while below capacity (growing the chunks and the table as needed).
  std::uint32_t NewSlot(std::uint32_t block);
  Image& ImageAt(std::uint32_t slot) { return chunks_[slot / kChunkImages][slot % kChunkImages]; }

  std::size_t capacity_ = 0;
  // Per slot: block number, image, CLOCK mark.
  std::vector<std::uint32_t> blocks_;
  std::vector<std::unique_ptr<Image[]>> chunks_;
  std::vector<std::uint8_t> marks_;
  std::size_t hand_ = 0;
  // Open-addressing table of (block, slot); size a power of two, at least twice the slots.
  struct Cell {
    std::uint32_t block = 0;
    std::uint32_t slot = kNoSlot;
  };
  std::vector<Cell> table_;
};

}  // namespace payquill
