// The sort of an index build: collects the (key, record number) entries of every record
// and gives them back ordered by key, equal keys by record number ascending.
//
// An entry is the key's bytes followed by the record number:
//
//   OFFSET     SIZE       DESCRIPTION
//        0  keyLength     the key as it goes into the index file
//   keyLength       4     record number, 32-bit little-endian
//
// Entries are kept in pools of kPoolBytes; the sort orders pointers to them, never the
// entries themselves. Each pointer carries the first 8 bytes of its key as an unsigned
// number whose order is the key order (big-endian bytes of a character key; the bits of a
// number arranged so that they compare as the doubles do), so most comparisons never
// reach the entry. At most `pointerBudget` entries are held: when that many are
// collected they are sorted and written as one run to a RunFile, and the pools are used
// again. Runs are merged at the end through one read buffer per run, cut from
// `mergeMemory` bytes; the run heads are kept in an array ordered by their current entry,
// so the smallest is taken at the end and a refilled head is put back by binary search.
// Memory use is therefore bounded by the budget and the merge memory, not by the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "index/ndx_header.h"
#include "index/ndx_status.h"
#include "index/run_file.h"
#include "platform/env.h"

namespace payquill::index {

class EntrySorter {
 public:
  static constexpr std::size_t kPoolBytes = 32758;

  EntrySorter(platform::Env& env, KeyKind kind, std::size_t keyLength, std::size_t pointerBudget,
              std::size_t mergeMemory);

  std::size_t entrySize() const { return entrySize_; }
  std::uint64_t added() const { return added_; }
  std::size_t runs() const { return runs_.size(); }
  // The run file's name ("" while no run was written).
  std::string runFilePath() const { return runFile_ ? runFile_->path() : std::string(); }

  // Adds an entry. `key` holds exactly the key length. May write a run.
  IndexStatus Add(std::span<const std::uint8_t> key, std::uint32_t record);
  // Ends the collection: sorts what is held, and when runs were written, writes it as the
  // last run, releases the pools and sets up the merge.
  IndexStatus Finish();
  // After Finish: the next entry in order (entrySize bytes), valid until the next call;
  // empty at the end.
  IndexStatus Next(std::span<const std::uint8_t>* entry);

  // True when entry a sorts before entry b (key, then record number).
  bool Less(const std::uint8_t* a, const std::uint8_t* b) const;
  // The key order alone: < 0, 0, > 0.
  int CompareKey(const std::uint8_t* a, const std::uint8_t* b) const;

 private:
  struct RunHead {
    std::uint64_t next = 0;  // file position of the first entry not yet read
    std::uint64_t end = 0;   // file position after the run
    std::size_t offset = 0;  // the head's slice in mergeBuffer_
    std::size_t filled = 0;  // bytes of the slice holding entries
    std::size_t at = 0;      // position of the current entry in the slice
  };

  struct Pointer {
    std::uint64_t prefix;
    const std::uint8_t* entry;
  };

  std::uint8_t* NewEntrySlot();
  std::uint64_t Prefix(const std::uint8_t* key) const;
  bool PointerLess(const Pointer& a, const Pointer& b) const;
  void SortHeld();
  IndexStatus WriteRun();
  IndexStatus StartMerge();
  IndexStatus Refill(RunHead& head);
  const std::uint8_t* Current(std::uint32_t head) const {
    return mergeBuffer_.data() + heads_[head].offset + heads_[head].at;
  }
  void Insert(std::uint32_t head);

  platform::Env& env_;
  KeyKind kind_;
  std::size_t keyLength_;
  std::size_t entrySize_;
  std::size_t pointerBudget_;
  std::size_t mergeMemory_;
  std::uint64_t added_ = 0;

  // Collection.
  std::vector<std::unique_ptr<std::uint8_t[]>> pools_;
  std::size_t pool_ = 0;      // pool being filled
  std::size_t poolUsed_ = 0;  // bytes used in it
  std::vector<Pointer> pointers_;

  // Runs.
  std::unique_ptr<RunFile> runFile_;
  struct Run {
    std::uint64_t start;
    std::uint64_t bytes;
  };
  std::vector<Run> runs_;
  std::vector<std::uint8_t> runBuffer_;

  // Output.
  bool merging_ = false;
  std::size_t cursor_ = 0;  // in-memory: next pointer to give out
  std::vector<std::uint8_t> mergeBuffer_;
  std::vector<RunHead> heads_;
  std::vector<std::uint32_t> order_;    // heads with entries left, greatest current first
  std::optional<std::uint32_t> given_;  // head whose current entry was given out last
};

}  // namespace payquill::index
