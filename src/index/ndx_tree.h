// Search, navigation, insertion and deletion on the B-tree of one index file.
//
// Position: the index stands on one leaf entry, reached through a descent path (the
// interior nodes from the root down, each with the slot that was followed). Flags:
//   bof   moved before the first key (Prior from the first entry)
//   eof   moved past the last key (Next from the last entry, a seek past every key);
//         the entry stays the last one that was current
//   found the key at the position equals the key last sought (over the key length)
// An empty index has no entry: record() is 0.
//
// Insertion puts a key in front of equal keys already present (duplicates newest first);
// a full node is split, the new node (at the next free block) taking the upper count div 2
// slots and the new entry joining the half it belongs to; a split root gets a new root.
// Deletion removes the entry and keeps every interior key equal to the greatest key of its
// subtree; emptied leaves drop out of their parents, an interior node left with a single
// child is replaced by that child, nodes are never merged and emptied blocks not reused.
//
// Every structural change updates the header in memory (NdxFile::header) and marks it
// dirty; the caller writes it (NdxFile::WriteHeader).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "index/ndx_file.h"
#include "index/ndx_node.h"
#include "index/ndx_status.h"

namespace payquill {

class NdxTree {
 public:
  // Deeper trees than this are taken to be corrupted (a cycle of child pointers).
  static constexpr std::size_t kMaxDepth = 40;

  explicit NdxTree(NdxFile& file) : file_(&file) {}

  NdxFile& file() { return *file_; }
  const NdxFile& file() const { return *file_; }

  // Seeks `key` (key length bytes): the first entry whose key is >= key. In insertion
  // mode a key above every key stays one past the last entry of the rightmost leaf;
  // otherwise the position moves on to the next entry, or to EOF (found off).
  IndexStatus Seek(std::span<const std::uint8_t> key, bool insertion = false);
  IndexStatus First();
  IndexStatus Last();
  // Moves one entry on or back. At the last (first) entry EOF (BOF) is set instead and
  // the position stays; *moved tells whether a new entry was reached.
  IndexStatus Next(bool* moved);
  IndexStatus Prior(bool* moved);
  // From the current position, steps forward over entries equal to `key` until one of
  // record `record` is current. *found false when none is (the position is then unknown).
  IndexStatus StepToRecord(std::span<const std::uint8_t> key, std::uint32_t record, bool* found);

  // Inserts (key, record). A unique index that holds the key already is left alone
  // (*inserted false). The position afterwards is not defined.
  IndexStatus Insert(std::span<const std::uint8_t> key, std::uint32_t record, bool unique,
                     bool* inserted);
  // Removes the entry (key, record); code 254 when there is none. `positionTrusted`: the
  // position, when it is on that entry, is as the file holds it (no search is then needed).
  IndexStatus Remove(std::span<const std::uint8_t> key, std::uint32_t record,
                     bool positionTrusted = false);
  // Overwrites the key of the current entry in its leaf (the leaf's only entry in a
  // single-entry index, where no interior key depends on it).
  IndexStatus OverwriteCurrentKey(std::span<const std::uint8_t> key);

  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  bool found() const { return found_; }
  void setBof(bool on) { bof_ = on; }
  void setEof(bool on) { eof_ = on; }
  void setFound(bool on) { found_ = on; }
  // The current entry's record number; 0 when there is none.
  std::uint32_t record() const;
  // The current entry's key; empty when there is none.
  std::span<const std::uint8_t> key() const;
  bool hasEntry() const { return positioned_ && entry_ < leaf_.count(); }
  bool positioned() const { return positioned_; }
  // Forgets the position (after another program changed the file).
  void Reset();

  bool anchorDirty() const { return anchorDirty_; }
  void setAnchorDirty(bool on) { anchorDirty_ = on; }

 private:
  struct Step {
    std::uint32_t block;
    std::uint32_t slot;
  };

  std::uint32_t SearchNode(const NodeView& node, std::span<const std::uint8_t> key) const;
  int Compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
  // Descends from `block` to a leaf, appending to path_; `leftmost` chooses slot 0 at
  // every level, else the last slot, and the entry becomes 0 or the last one.
  IndexStatus DescendEdge(std::uint32_t block, bool leftmost);
  IndexStatus StepLeaf(bool forward, bool* moved);
  IndexStatus ReadInterior(std::uint32_t block, NdxNode* node);
  IndexStatus SplitAndInsert(std::uint32_t level, NdxNode& node, std::uint32_t block,
                             std::uint32_t pos, std::uint32_t child, std::uint32_t record,
                             std::span<const std::uint8_t> key);
  IndexStatus PropagateGreatest(std::size_t levels, std::span<const std::uint8_t> key);
  IndexStatus RemoveChild(std::size_t level);
  IndexStatus MakeEmpty();

  NdxFile* file_;
  std::vector<Step> path_;  // interior nodes, root first
  std::uint32_t leafBlock_ = 0;
  NdxNode leaf_;
  std::uint32_t entry_ = 0;
  bool positioned_ = false;
  bool bof_ = false;
  bool eof_ = false;
  bool found_ = false;
  bool anchorDirty_ = false;
};

}  // namespace payquill
