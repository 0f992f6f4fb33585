/*
 * Walks and edits the B-tree of an index file. A position consists of path_, the block and slot
 * followed at each interior level, plus a copy of the leaf and an entry number in it. Seek, First
 * and Last build that position from the root, Next and Prior move it, and Insert and Remove use
 * the path to carry changes upwards. Both edits group their node writes in one batch and then drop
 * the position, because the recorded path may no longer match the tree.
 */
#include "index/ndx_tree.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "index/ndx_key.h"

namespace payquill {
namespace {

using KeyCopy = std::array<std::uint8_t, kNdxMaxKeyLength>;

// Copies the key out of a node buffer that may be reused or changed, zero-filled to the maximum
// key length.
KeyCopy CopyKey(std::span<const std::uint8_t> key) {
  KeyCopy out{};
  std::copy_n(key.begin(), std::min(key.size(), out.size()), out.begin());
  return out;
}

IndexStatus TooDeep(const std::string& path) {
  return IndexStatus::Error(254, "Index tree deeper than " + std::to_string(NdxTree::kMaxDepth) +
                                     " levels (corrupted): " + path + " [GetNode]");
}

IndexStatus Looping(const std::string& path) {
  return IndexStatus::Error(254, "Too many empty nodes (corrupted): " + path + " [GetNode]");
}

constexpr int kMaxEmptyLeaves = 100000;

}  // namespace

int NdxTree::Compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
  return CompareKeys(file_->keyKind(), a, b, file_->header().keyLength);
}

// Binary search for the first entry whose key is not less than `key`, or count() if there is none.
// With keys 10, 20, 30 a search for 20 gives 1, 25 gives 2 and 35 gives 3. In an interior node
// that last result is the slot of the rightmost pointer, so the result can be followed as it is.
// Among equal keys the first one is found.
std::uint32_t NdxTree::SearchNode(const NodeView& node, std::span<const std::uint8_t> key) const {
  std::uint32_t lo = 0;
  std::uint32_t hi = node.count();
  // Same order as Compare for character keys, but the kind and length are looked up once instead
  // of at every probe.
  if (file_->keyKind() == KeyKind::kCharacter) {
    const std::size_t length = file_->header().keyLength;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (std::memcmp(node.key(mid).data(), key.data(), length) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (Compare(node.key(mid), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Forgets the position but leaves bof_, eof_ and found_ to the caller. The old bytes in leaf_
// stay.
void NdxTree::Reset() {
  path_.clear();
  positioned_ = false;
  entry_ = 0;
  leafBlock_ = 0;
}

std::uint32_t NdxTree::record() const { return hasEntry() ? leaf_.record(entry_) : 0; }

std::span<const std::uint8_t> NdxTree::key() const {
  if (!hasEntry()) return {};
  return leaf_.key(entry_);
}

// Follows the first or last slot down to a leaf, appending each step to path_. The path must
// already end at the parent of `block`, so callers reset or shorten it first.
IndexStatus NdxTree::DescendEdge(std::uint32_t block, bool leftmost) {
  NdxNode node;
  while (true) {
    // Bounds the descent, since child pointers that form a loop in a damaged file would never
    // reach a leaf.
    if (path_.size() >= kMaxDepth) return TooDeep(file_->path());
    if (IndexStatus s = file_->ReadNode(block, &node); !s.ok()) return s;
    if (node.isLeaf()) {
      leafBlock_ = block;
      leaf_ = node;
      // An empty leaf gives entry 0 in both directions, as count() - 1 would wrap around.
      entry_ = leftmost || node.count() == 0 ? 0 : node.count() - 1;
      positioned_ = true;
      return IndexStatus::Ok();
    }
    const std::uint32_t slot = leftmost ? 0 : node.slots() - 1;
    path_.push_back({block, slot});
    block = node.child(slot);
  }
}

// Positions on the first entry not less than `key`. For an insertion the position may stay just
// behind the leaf's last entry, where the new key belongs; a lookup moves on to the next leaf
// instead.
IndexStatus NdxTree::Seek(std::span<const std::uint8_t> key, bool insertion) {
  bof_ = eof_ = found_ = false;
  Reset();
  std::uint32_t block = file_->header().rootBlock;
  const NodeLayout layout = file_->layout();
  const std::uint8_t* image = nullptr;
  std::uint32_t pos = 0;
  // The interior nodes are searched where they lie (mostly in the node cache); only the
  // leaf is copied.
  while (true) {
    if (path_.size() >= kMaxDepth) return TooDeep(file_->path());
    if (IndexStatus s = file_->PeekNode(block, &image); !s.ok()) return s;
    const NodeView node(layout, image);
    pos = SearchNode(node, key);
    if (node.isLeaf()) break;
    path_.push_back({block, pos});
    block = node.child(pos);
  }
  if (IndexStatus s =
          leaf_.Decode(layout, std::span<const std::uint8_t, kNdxBlockSize>(image, kNdxBlockSize));
      !s.ok()) {
    return s;
  }
  leafBlock_ = block;
  entry_ = pos;
  positioned_ = true;
  const std::uint32_t n = leaf_.count();
  if (pos >= n && !insertion) {
    if (n == 0) {
      eof_ = true;
      return IndexStatus::Ok();
    }
    // Steps back onto the last entry so that Next leaves this leaf in the ordinary way.
    entry_ = n - 1;
    bool moved = false;
    if (IndexStatus s = Next(&moved); !s.ok()) return s;
    if (!moved) {
      // Past the end: StepLeaf has put the position back on the last entry, so it is moved behind
      // it again.
      entry_ = leaf_.count();
      eof_ = true;
      return IndexStatus::Ok();
    }
  }
  found_ = hasEntry() && Compare(leaf_.key(entry_), key) == 0;
  return IndexStatus::Ok();
}

IndexStatus NdxTree::First() {
  bof_ = eof_ = false;
  Reset();
  if (IndexStatus s = DescendEdge(file_->header().rootBlock, true); !s.ok()) return s;
  // The edge leaf can be empty, so go on to the nearest leaf with keys. If there is none, the
  // index has no keys and both ends are flagged.
  if (leaf_.count() == 0) {
    bool moved = false;
    if (IndexStatus s = Next(&moved); !s.ok()) return s;
    if (!moved) bof_ = eof_ = true;
  }
  return IndexStatus::Ok();
}

IndexStatus NdxTree::Last() {
  bof_ = eof_ = false;
  Reset();
  if (IndexStatus s = DescendEdge(file_->header().rootBlock, false); !s.ok()) return s;
  if (leaf_.count() == 0) {
    bool moved = false;
    if (IndexStatus s = Prior(&moved); !s.ok()) return s;
    if (!moved) bof_ = eof_ = true;
  }
  return IndexStatus::Ok();
}

IndexStatus NdxTree::Next(bool* moved) {
  *moved = false;
  if (!positioned_ || eof_) return IndexStatus::Ok();
  bof_ = false;
  // Written as an addition because count() - 1 would wrap around in an empty leaf.
  if (entry_ + 1 < leaf_.count()) {
    ++entry_;
    *moved = true;
    return IndexStatus::Ok();
  }
  return StepLeaf(/*forward=*/true, moved);
}

IndexStatus NdxTree::Prior(bool* moved) {
  *moved = false;
  if (!positioned_) return IndexStatus::Ok();
  if (eof_) {
    // From past the end the way back leads to the last key itself.
    eof_ = false;
    if (leaf_.count() > 0) {
      // entry_ may be the last entry or one behind it, depending on how the end was reached; both
      // lead to the last key.
      entry_ = std::min(entry_, leaf_.count() - 1);
      *moved = true;
      return IndexStatus::Ok();
    }
  }
  if (bof_) return IndexStatus::Ok();
  if (entry_ > 0 && leaf_.count() > 0) {
    entry_ = std::min(entry_, leaf_.count()) - 1;
    *moved = true;
    return IndexStatus::Ok();
  }
  return StepLeaf(/*forward=*/false, moved);
}

// Moves to the nearest non-empty leaf in the given direction: climbs to the first ancestor
// with a slot beyond the one followed, then goes down its nearest edge. Empty leaves (only in
// files of other programs) are passed over; in a damaged file they could be reached without
// end. With no leaf left, the position is kept and eof (forward) or bof (backward) is set.
IndexStatus NdxTree::StepLeaf(bool forward, bool* moved) {
  // The search overwrites these members, so they are kept to restore the position when no further
  // leaf exists.
  const auto savedPath = path_;
  const NdxNode savedLeaf = leaf_;
  const std::uint32_t savedBlock = leafBlock_, savedEntry = entry_;
  NdxNode node;
  for (int skipped = 0;; ++skipped) {
    if (skipped > kMaxEmptyLeaves) return Looping(file_->path());
    std::size_t level = path_.size();
    bool climbed = false;
    while (level-- > 0) {
      if (IndexStatus s = file_->ReadNode(path_[level].block, &node); !s.ok()) return s;
      const std::uint32_t at = path_[level].slot;
      // Going back, `at` may equal slots() at most, so that the slot before it exists in the node
      // just read.
      const bool beyond = forward ? at + 1 < node.slots() : at > 0 && at <= node.slots();
      if (beyond) {
        const std::uint32_t slot = forward ? ++path_[level].slot : --path_[level].slot;
        // Drops the deeper steps, which DescendEdge then replaces. If the slots followed were 1
        // and 3 and the lower node has 4 slots, the climb goes to the upper node, moves to slot 2
        // and descends along that subtree's left edge.
        path_.resize(level + 1);
        if (IndexStatus s = DescendEdge(node.child(slot), forward); !s.ok()) return s;
        climbed = true;
        break;
      }
    }
    if (!climbed) {
      path_ = savedPath;
      leaf_ = savedLeaf;
      leafBlock_ = savedBlock;
      entry_ = savedEntry;
      (forward ? eof_ : bof_) = true;
      return IndexStatus::Ok();
    }
    // For an empty leaf the loop climbs again, now from that leaf's own path.
    if (leaf_.count() > 0) {
      *moved = true;
      return IndexStatus::Ok();
    }
  }
}

// Looks through the run of equal keys one by one, because their record numbers are in no
// particular order. Starts at the current position, which should be the first of the run, and
// follows it across leaves.
IndexStatus NdxTree::StepToRecord(std::span<const std::uint8_t> key, std::uint32_t record,
                                  bool* found) {
  *found = false;
  while (hasEntry() && !eof_) {
    if (Compare(leaf_.key(entry_), key) != 0) return IndexStatus::Ok();
    if (leaf_.record(entry_) == record) {
      *found = true;
      return IndexStatus::Ok();
    }
    bool moved = false;
    if (IndexStatus s = Next(&moved); !s.ok()) return s;
    if (!moved) return IndexStatus::Ok();
  }
  return IndexStatus::Ok();
}

IndexStatus NdxTree::Insert(std::span<const std::uint8_t> key, std::uint32_t record, bool unique,
                            bool* inserted) {
  *inserted = false;
  if (IndexStatus s = Seek(key, true); !s.ok()) return s;
  // A refused duplicate is not an error: the caller sees success with *inserted still false, and
  // no batch has been opened.
  if (unique && found_) return IndexStatus::Ok();
  NdxNode leaf = leaf_;
  // All of the insert's node writes go to the file together or none does.
  file_->BeginBatch();
  // Seek stops at the first equal key, so a new duplicate goes in front of the existing ones.
  // Child 0 marks a leaf entry.
  IndexStatus s = SplitAndInsert(static_cast<std::uint32_t>(path_.size()), leaf, leafBlock_, entry_,
                                 0, record, key);
  if (s.ok()) {
    s = file_->CommitBatch();
  } else {
    file_->AbortBatch();
  }
  if (s.ok()) *inserted = true;
  anchorDirty_ = true;
  Reset();
  return s;
}

// Adds one slot to a node and, while nodes are full, splits them and carries on in the parent. At
// each round pos, child, record and key describe the slot still to be added, and `level` is the
// number of path_ steps above the node.
IndexStatus NdxTree::SplitAndInsert(std::uint32_t level, NdxNode& start, std::uint32_t block,
                                    std::uint32_t pos, std::uint32_t child, std::uint32_t record,
                                    std::span<const std::uint8_t> keyIn) {
  NdxFile& f = *file_;
  const NodeLayout layout = f.layout();
  KeyCopy key = CopyKey(keyIn);
  NdxNode node = start;
  while (true) {
    const std::uint32_t n = node.count();
    const std::uint32_t slotsNow = node.slots();
    const bool leaf = node.isLeaf();
    // OpenSlot would compute a negative length for a position behind the slots in use.
    if (pos > slotsNow) {
      return IndexStatus::Error(254, "Index file corrupted. " + f.path() + " [AppendIndex]");
    }
    // In an interior node pos may be n + 1; the new slot then becomes the rightmost pointer and
    // its key goes unused.
    if (n < layout.keysPerNode) {
      node.OpenSlot(pos, slotsNow);
      node.setChild(pos, child);
      node.setRecord(pos, record);
      node.setKey(pos, key);
      node.setCount(n + 1);
      return f.WriteNode(block, node);
    }
    // Split: the old node keeps the lower n - n div 2 slots, the new node takes the rest;
    // the new slot joins the half it belongs to.
    NdxNode wide = node;
    wide.OpenSlot(pos, slotsNow);
    wide.setChild(pos, child);
    wide.setRecord(pos, record);
    wide.setKey(pos, key);
    const std::uint32_t total = slotsNow + 1;
    // With n = 5 in a leaf, half is 3. A new entry at 1 leaves 4 slots below and 2 above; at 4 it
    // leaves 3 and 3.
    const std::uint32_t half = n - n / 2;
    const std::uint32_t oldSlots = half + (pos < half ? 1 : 0);
    NdxNode lower(layout), upper(layout);
    lower.CopySlots(wide, 0, oldSlots);
    upper.CopySlots(wide, oldSlots, total - oldSlots);
    // Taken from `wide` because an interior `lower` loses this key: its last slot becomes the
    // rightmost pointer, and the key moves up to the parent.
    const KeyCopy lowerGreatest = CopyKey(wide.key(oldSlots - 1));
    // An interior node has one key fewer than slots.
    lower.setCount(leaf ? oldSlots : oldSlots - 1);
    upper.setCount(leaf ? total - oldSlots : total - oldSlots - 1);
    lower.ClearFrom(oldSlots);
    upper.ClearFrom(total - oldSlots);
    const std::uint32_t newBlock = f.AllocateBlock();
    anchorDirty_ = true;
    if (IndexStatus s = f.WriteNode(newBlock, upper); !s.ok()) return s;
    // The lower half stays in the old block, so the parent's pointer to it remains right and only
    // its key has to change.
    if (IndexStatus s = f.WriteNode(block, lower); !s.ok()) return s;
    if (level == 0) {
      // The root split: a new root with one key and the rightmost pointer.
      NdxNode root(layout);
      root.setChild(0, block);
      root.setKey(0, lowerGreatest);
      root.setChild(1, newBlock);
      root.setCount(1);
      const std::uint32_t rootBlock = f.AllocateBlock();
      if (IndexStatus s = f.WriteNode(rootBlock, root); !s.ok()) return s;
      // Searches start from the header's root block, so the new level takes effect here.
      f.mutableHeader().rootBlock = rootBlock;
      return IndexStatus::Ok();
    }
    const Step parent = path_[level - 1];
    if (IndexStatus s = f.ReadNode(parent.block, &node); !s.ok()) return s;
    if (node.isLeaf() || parent.slot > node.count()) {
      return IndexStatus::Error(254, "Index file corrupted. " + f.path() + " [AppendIndex]");
    }
    // The entry of the old node gets its new greatest key; the new node follows it with
    // the key the old node had (or becomes the rightmost pointer).
    key = CopyKey(node.key(parent.slot));
    // The old key had to be read first. If the entry had key 40 and the lower half now ends at 20,
    // the entry gets 20 and the new node is added behind it with 40.
    node.setKey(parent.slot, lowerGreatest);
    block = parent.block;
    pos = parent.slot + 1;
    child = newBlock;
    record = 0;
    --level;
  }
}

// Records a new greatest key for the subtree below the first `levels` steps of path_. A step
// through a rightmost pointer has no key, so the search climbs to the nearest step that has one.
// It can stop there, because that entry is not the last slot and the node's own greatest key is
// unchanged. If every step was rightmost, no key needs changing.
IndexStatus NdxTree::PropagateGreatest(std::size_t levels, std::span<const std::uint8_t> keyIn) {
  const KeyCopy key = CopyKey(keyIn);
  NdxNode node;
  for (std::size_t level = levels; level-- > 0;) {
    if (IndexStatus s = file_->ReadNode(path_[level].block, &node); !s.ok()) return s;
    if (path_[level].slot < node.count()) {
      node.setKey(path_[level].slot, key);
      return file_->WriteNode(path_[level].block, node);
    }
  }
  return IndexStatus::Ok();
}

// Reduces the tree to one empty leaf in block 1, the next free block being 2.
IndexStatus NdxTree::MakeEmpty() {
  NdxFile& f = *file_;
  f.mutableHeader().rootBlock = 1;
  f.mutableHeader().nextFreeBlock = 2;
  anchorDirty_ = true;
  // The blocks past the new end go when the batch is committed (NdxFile::CommitBatch).
  return f.WriteNode(1, NdxNode::EmptyLeaf(f.layout()));
}

// Takes the slot followed at path_[level] out of its interior node after the subtree below it has
// become empty. May climb further when that node is left with no child or just one.
IndexStatus NdxTree::RemoveChild(std::size_t level) {
  NdxFile& f = *file_;
  NdxNode node;
  const Step step = path_[level];
  if (IndexStatus s = f.ReadNode(step.block, &node); !s.ok()) return s;
  const std::uint32_t n = node.count();
  if (node.isLeaf() || step.slot > n) {
    return IndexStatus::Error(254, "Index file corrupted. " + f.path() + " [DeleteKey]");
  }
  if (n == 0) {
    // The node's only child went: the node itself goes.
    if (level == 0) return MakeEmpty();
    return RemoveChild(level - 1);
  }
  const bool rightmost = step.slot == n;
  KeyCopy newGreatest{};
  // When the rightmost pointer goes, the last entry's child takes its place and that entry's key
  // leaves the node. With keys 10 and 20 the node keeps 10, and 20 becomes its greatest key. It is
  // copied now because ClearFrom wipes it.
  if (rightmost) newGreatest = CopyKey(node.key(n - 1));
  node.CloseSlot(step.slot, n + 1);
  node.setCount(n - 1);
  node.ClearFrom(n);
  if (n - 1 == 0) {
    // One child left: it takes the node's place.
    const std::uint32_t only = node.child(0);
    // A root with a single child is dropped, which makes the tree one level lower.
    if (level == 0) {
      f.mutableHeader().rootBlock = only;
      anchorDirty_ = true;
      return IndexStatus::Ok();
    }
    const Step up = path_[level - 1];
    NdxNode parent;
    if (IndexStatus s = f.ReadNode(up.block, &parent); !s.ok()) return s;
    if (parent.isLeaf() || up.slot > parent.count()) {
      return IndexStatus::Error(254, "Index file corrupted. " + f.path() + " [DeleteKey]");
    }
    parent.setChild(up.slot, only);
    const bool keyed = up.slot < parent.count();
    // The child moved up may end at a smaller key than the node did. If the parent's slot has no
    // key, the change belongs to a level further up.
    if (rightmost && keyed) parent.setKey(up.slot, newGreatest);
    if (IndexStatus s = f.WriteNode(up.block, parent); !s.ok()) return s;
    if (rightmost && !keyed) return PropagateGreatest(level - 1, newGreatest);
    return IndexStatus::Ok();
  }
  if (IndexStatus s = f.WriteNode(step.block, node); !s.ok()) return s;
  if (rightmost) return PropagateGreatest(level, newGreatest);
  return IndexStatus::Ok();
}

IndexStatus NdxTree::Remove(std::span<const std::uint8_t> keyIn, std::uint32_t record,
                            bool positionTrusted) {
  const KeyCopy key = CopyKey(keyIn);
  const std::span<const std::uint8_t> k(key.data(), file_->header().keyLength);
  // Even a trusted position is used only if both record and key match; otherwise the entry is
  // searched from the root.
  bool found = positionTrusted && hasEntry() && leaf_.record(entry_) == record &&
               Compare(leaf_.key(entry_), k) == 0;
  if (!found) {
    if (IndexStatus s = Seek(k); !s.ok()) return s;
    if (IndexStatus s = StepToRecord(k, record, &found); !s.ok()) return s;
  }
  if (!found) {
    return IndexStatus::Error(
        254, "Record number " + std::to_string(record) + " not found in index. " + file_->path());
  }
  NdxFile& f = *file_;
  IndexStatus result;
  const std::uint32_t n = leaf_.count();
  const std::uint32_t e = entry_;
  leaf_.CloseSlot(e, n);
  leaf_.setCount(n - 1);
  // All of the removal's node writes go to the file together or none does.
  f.BeginBatch();
  if (n - 1 > 0) {
    result = f.WriteNode(leafBlock_, leaf_);
    // The leaf's last entry went, so the one before it is now the greatest. With n = 5 and e = 4
    // that is key 3.
    if (result.ok() && e == n - 1) result = PropagateGreatest(path_.size(), leaf_.key(n - 2));
  } else if (path_.empty()) {
    result = MakeEmpty();
  } else {
    // The emptied leaf is not written; its slot in the parent is removed instead.
    result = RemoveChild(path_.size() - 1);
  }
  if (result.ok()) {
    result = f.CommitBatch();
  } else {
    f.AbortBatch();
  }
  Reset();
  return result;
}

// Replaces the key where it stands without moving the entry, so the new key must still fit between
// its neighbours. The position is kept.
IndexStatus NdxTree::OverwriteCurrentKey(std::span<const std::uint8_t> key) {
  if (!hasEntry()) {
    return IndexStatus::Error(254, "Index not positioned. " + file_->path() + " [CompareKeys]");
  }
  leaf_.setKey(entry_, key);
  if (IndexStatus s = file_->WriteNode(leafBlock_, leaf_); !s.ok()) return s;
  // The last entry's key is also held by an ancestor as the greatest of this subtree, unless the
  // whole path is rightmost.
  if (entry_ + 1 == leaf_.count()) return PropagateGreatest(path_.size(), leaf_.key(entry_));
  return IndexStatus::Ok();
}

}  // namespace payquill
