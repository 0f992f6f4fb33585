#include "index/node_cache.h"

#include <algorithm>
#include <bit>

namespace payquill {

void NodeCache::SetCapacity(std::size_t capacity) {
  capacity_ = capacity;
  blocks_.clear();
  blocks_.shrink_to_fit();
  chunks_.clear();
  chunks_.shrink_to_fit();
  marks_.clear();
  marks_.shrink_to_fit();
  table_.clear();
  table_.shrink_to_fit();
  hand_ = 0;
}

void NodeCache::Clear() {
  if (8 * blocks_.size() >= table_.size()) {
    std::fill(table_.begin(), table_.end(), Cell{});
  } else {
    // Few entries in a large table: empty their cells only. Each entry lies at or after its
    // home cell; the cells emptied before it are passed over.
    const std::size_t mask = table_.size() - 1;
    for (const std::uint32_t block : blocks_) {
      std::size_t i = Home(block);
      while (table_[i].block != block) i = (i + 1) & mask;
      table_[i] = Cell{};
    }
  }
  blocks_.clear();
  marks_.clear();
  hand_ = 0;
}

std::size_t NodeCache::Probe(std::uint32_t block) const {
  const std::size_t mask = table_.size() - 1;
  std::size_t i = Home(block);
  while (table_[i].block != 0 && table_[i].block != block) i = (i + 1) & mask;
  return i;
}

const NodeCache::Image* NodeCache::Find(std::uint32_t block) {
  if (blocks_.empty() || block == 0) return nullptr;
  const Cell& c = table_[Probe(block)];
  if (c.block == 0) return nullptr;
  marks_[c.slot] = 1;
  return &ImageAt(c.slot);
}

// Removes the entry in `cell` and closes the gap (backward-shift deletion), so that every
// entry stays reachable from its home cell without tombstones.
void NodeCache::Unlink(std::size_t cell) {
  const std::size_t mask = table_.size() - 1;
  std::size_t gap = cell;
  std::size_t i = cell;
  while (true) {
    i = (i + 1) & mask;
    if (table_[i].block == 0) break;
    const std::size_t home = Home(table_[i].block);
    // The entry at i may fill the gap when its home does not lie cyclically in (gap, i].
    const bool movable = gap <= i ? (home <= gap || home > i) : (home <= gap && home > i);
    if (movable) {
      table_[gap] = table_[i];
      gap = i;
    }
  }
  table_[gap] = Cell{};
}

std::uint32_t NodeCache::Victim() {
  while (marks_[hand_] != 0) {
    marks_[hand_] = 0;
    hand_ = (hand_ + 1) % blocks_.size();
  }
  const std::uint32_t slot = static_cast<std::uint32_t>(hand_);
  hand_ = (hand_ + 1) % blocks_.size();
  return slot;
}

std::uint32_t NodeCache::NewSlot(std::uint32_t block) {
  const auto slot = static_cast<std::uint32_t>(blocks_.size());
  if (slot / kChunkImages >= chunks_.size()) {
    chunks_.push_back(std::make_unique_for_overwrite<Image[]>(kChunkImages));
  }
  blocks_.push_back(block);
  marks_.push_back(0);
  if (2 * blocks_.size() > table_.size()) {
    // Rebuild the table at twice the size from the slots.
    table_.assign(std::max<std::size_t>(64, 2 * table_.size()), Cell{});
    for (std::uint32_t s = 0; s < slot; ++s) table_[Probe(blocks_[s])] = Cell{blocks_[s], s};
  }
  return slot;
}

void NodeCache::Put(std::uint32_t block, std::span<const std::uint8_t, kNdxBlockSize> image) {
  if (capacity_ == 0 || block == 0) return;
  if (!blocks_.empty()) {
    const std::size_t cell = Probe(block);
    if (table_[cell].block == block) {
      const std::uint32_t slot = table_[cell].slot;
      std::copy(image.begin(), image.end(), ImageAt(slot).begin());
      marks_[slot] = 1;
      return;
    }
  }
  std::uint32_t slot;
  if (blocks_.size() < capacity_) {
    slot = NewSlot(block);
  } else {
    slot = Victim();
    Unlink(Probe(blocks_[slot]));
    blocks_[slot] = block;
    marks_[slot] = 0;
  }
  std::copy(image.begin(), image.end(), ImageAt(slot).begin());
  // Growing or the victim's removal may have moved cells: probe again.
  table_[Probe(block)] = Cell{block, slot};
}

}  // namespace payquill
