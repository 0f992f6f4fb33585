/*
 * Sorts index entries of one fixed size, a key followed by a 4-byte record number, by key and then
 * by record. Add collects entries in memory pools and, when the pointer budget is full, writes
 * them as a sorted run to a run file. Finish either sorts what is held in memory or starts a merge
 * of all runs, and Next then hands out one entry per call. The calls must come in that order: all
 * Adds, one Finish, then Next until it gives an empty span.
 */
#include "index/entry_sorter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/coding.h"
#include "index/ndx_key.h"

namespace payquill::index {
namespace {

// memcmp's order over n bytes, 8 bytes at a time as big-endian numbers (inlined; keys are
// short, so the call to the library routine would cost more than the comparison).
int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  while (n >= 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      // The first byte must weigh most. On a little-endian machine the bytes 01 00 ... load as 1
      // and 00 01 ... as 256, the wrong way round until swapped.
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
    a += 8;
    b += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

}  // namespace

EntrySorter::EntrySorter(platform::Env& env, KeyKind kind, std::size_t keyLength,
                         std::size_t pointerBudget, std::size_t mergeMemory)
    : env_(env),
      kind_(kind),
      keyLength_(keyLength),
      entrySize_(keyLength + 4),
      pointerBudget_(std::max<std::size_t>(pointerBudget, 1)),
      mergeMemory_(mergeMemory) {
  // Add writes a run once this many pointers are held, so the vector never has to grow.
  pointers_.reserve(pointerBudget_);
}

// Numeric keys are compared as decoded doubles, since their byte order is not their numeric order;
// this reads 8 bytes whatever keyLength_ says.
int EntrySorter::CompareKey(const std::uint8_t* a, const std::uint8_t* b) const {
  if (kind_ == KeyKind::kCharacter) return CompareBytes(a, b, keyLength_);
  const double x = DecodeNumericKey({a, 8});
  const double y = DecodeNumericKey({b, 8});
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The merge uses this order while the runs are sorted with PointerLess; the two must agree, or the
// merged output would be out of order.
bool EntrySorter::Less(const std::uint8_t* a, const std::uint8_t* b) const {
  const int c = CompareKey(a, b);
  if (c != 0) return c < 0;
  const auto ra = DecodeFixed32(std::span<const std::uint8_t, 4>(a + keyLength_, 4));
  const auto rb = DecodeFixed32(std::span<const std::uint8_t, 4>(b + keyLength_, 4));
  return ra < rb;
}

// Maps a key to a number whose unsigned order follows the key order, so that most comparisons need
// not touch the entry. Character keys shorter than 8 bytes are filled with zeros on the right:
// "AB" becomes 0x4142000000000000.
std::uint64_t EntrySorter::Prefix(const std::uint8_t* key) const {
  if (kind_ == KeyKind::kCharacter) {
    std::uint64_t v = 0;
    const std::size_t n = std::min<std::size_t>(keyLength_, 8);
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{key[i]} << (56 - 8 * i);
    return v;
  }
  double d = DecodeNumericKey({key, 8});
  if (d == 0) d = 0;  // -0 equals 0
  // As examples, -2 maps to 0x3FFFFFFFFFFFFFFF, -1 to 0x400FFFFFFFFFFFFF and 1 to
  // 0xBFF0000000000000, which ascend as the numbers do.
  const auto bits = std::bit_cast<std::uint64_t>(d);
  // Negative numbers: all bits flipped (larger magnitude sorts first); others: sign set.
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

bool EntrySorter::PointerLess(const Pointer& a, const Pointer& b) const {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  // Equal prefixes settle a numeric key or one of up to 8 characters completely; only longer
  // character keys have bytes left to compare.
  if (kind_ == KeyKind::kCharacter && keyLength_ > 8) {
    const int c = CompareBytes(a.entry + 8, b.entry + 8, keyLength_ - 8);
    if (c != 0) return c < 0;
  }
  const auto ra = DecodeFixed32(std::span<const std::uint8_t, 4>(a.entry + keyLength_, 4));
  const auto rb = DecodeFixed32(std::span<const std::uint8_t, 4>(b.entry + keyLength_, 4));
  return ra < rb;
}

// An entry never straddles two pools, so it must fit in kPoolBytes. Growing pools_ moves only the
// owning pointers, not the bytes, so entry addresses already held stay valid.
std::uint8_t* EntrySorter::NewEntrySlot() {
  if (pools_.empty() || poolUsed_ + entrySize_ > kPoolBytes) {
    if (!pools_.empty()) ++pool_;
    if (pool_ == pools_.size()) pools_.push_back(std::make_unique<std::uint8_t[]>(kPoolBytes));
    poolUsed_ = 0;
  }
  std::uint8_t* slot = pools_[pool_].get() + poolUsed_;
  poolUsed_ += entrySize_;
  return slot;
}

IndexStatus EntrySorter::Add(std::span<const std::uint8_t> key, std::uint32_t record) {
  // The run is written when the next entry arrives, not when the budget fills, so exactly
  // pointerBudget_ entries are still sorted without a file.
  if (pointers_.size() == pointerBudget_) {
    if (IndexStatus s = WriteRun(); !s.ok()) return s;
  }
  std::uint8_t* slot = NewEntrySlot();
  std::memcpy(slot, key.data(), keyLength_);
  EncodeFixed32(std::span<std::uint8_t, 4>(slot + keyLength_, 4), record);
  pointers_.push_back({Prefix(slot), slot});
  ++added_;
  return IndexStatus::Ok();
}

void EntrySorter::SortHeld() {
  std::sort(pointers_.begin(), pointers_.end(),
            [this](const Pointer& a, const Pointer& b) { return PointerLess(a, b); });
}

IndexStatus EntrySorter::WriteRun() {
  SortHeld();
  if (!runFile_) runFile_ = std::make_unique<RunFile>(env_);
  const std::uint64_t start = runFile_->size();
  // Entries go out through a staging buffer, so the run file sees large appends.
  runBuffer_.resize(std::max<std::size_t>(entrySize_, 16 * 1024 / entrySize_ * entrySize_));
  // The staging buffer holds whole entries only: with 24-byte entries it is 682 * 24 = 16368
  // bytes.
  std::size_t used = 0;
  for (const Pointer& p : pointers_) {
    if (used + entrySize_ > runBuffer_.size()) {
      if (IndexStatus s = runFile_->Append(std::span(runBuffer_).first(used)); !s.ok()) return s;
      used = 0;
    }
    std::memcpy(runBuffer_.data() + used, p.entry, entrySize_);
    used += entrySize_;
  }
  if (IndexStatus s = runFile_->Append(std::span(runBuffer_).first(used)); !s.ok()) return s;
  runs_.push_back({start, runFile_->size() - start});
  pointers_.clear();
  // The pools are kept and refilled from the start, which is allowed only because their entries
  // are now in the run file.
  pool_ = 0;
  poolUsed_ = 0;
  return IndexStatus::Ok();
}

IndexStatus EntrySorter::Finish() {
  if (runs_.empty()) {
    SortHeld();
    cursor_ = 0;
    return IndexStatus::Ok();
  }
  if (!pointers_.empty()) {
    if (IndexStatus s = WriteRun(); !s.ok()) return s;
  }
  // The pools are not needed any more; their memory goes to the merge.
  pools_.clear();
  pools_.shrink_to_fit();
  pointers_.clear();
  pointers_.shrink_to_fit();
  runBuffer_.clear();
  runBuffer_.shrink_to_fit();
  // Has to precede StartMerge, which reads the runs back from the file.
  if (IndexStatus s = runFile_->Flush(); !s.ok()) return s;
  return StartMerge();
}

IndexStatus EntrySorter::StartMerge() {
  merging_ = true;
  const std::size_t perRun = mergeMemory_ / runs_.size() / entrySize_ * entrySize_;
  // Each run gets an equal share cut to whole entries, but at least one entry, so with very many
  // runs the buffer can exceed mergeMemory_.
  const std::size_t slice = std::max(perRun, entrySize_);
  mergeBuffer_.resize(slice * runs_.size());
  heads_.resize(runs_.size());
  order_.clear();
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    RunHead& h = heads_[i];
    h.next = runs_[i].start;
    h.end = runs_[i].start + runs_[i].bytes;
    h.offset = i * slice;
    if (IndexStatus s = Refill(h); !s.ok()) return s;
    if (h.filled > 0) order_.push_back(static_cast<std::uint32_t>(i));
  }
  // Sorted in descending order, so the smallest entry is at the back, where removing it is cheap.
  std::sort(order_.begin(), order_.end(),
            [this](std::uint32_t a, std::uint32_t b) { return Less(Current(b), Current(a)); });
  return IndexStatus::Ok();
}

// Loads the next slice of a run. Run and slice are both multiples of the entry size, so no entry
// is split; filled at 0 marks the run as exhausted.
IndexStatus EntrySorter::Refill(RunHead& head) {
  const std::size_t slice = mergeBuffer_.size() / heads_.size();
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(slice, head.end - head.next));
  head.at = 0;
  head.filled = n;
  if (n == 0) return IndexStatus::Ok();
  const IndexStatus s =
      runFile_->ReadAt(head.next, std::span(mergeBuffer_).subspan(head.offset, n));
  head.next += n;
  return s;
}

void EntrySorter::Insert(std::uint32_t head) {
  const std::uint8_t* e = Current(head);
  // order_ descends: the heads whose entries sort after this one stay in front of it.
  const auto at = std::partition_point(order_.begin(), order_.end(),
                                       [&](std::uint32_t o) { return Less(e, Current(o)); });
  order_.insert(at, head);
}

IndexStatus EntrySorter::Next(std::span<const std::uint8_t>* entry) {
  *entry = {};
  if (!merging_) {
    if (cursor_ < pointers_.size()) *entry = {pointers_[cursor_++].entry, entrySize_};
    return IndexStatus::Ok();
  }
  // The run that supplied the previous entry moves on only now, because a refill overwrites its
  // slice. During a merge, a returned span is therefore valid only until the next call.
  if (given_) {
    const std::uint32_t h = *given_;
    given_.reset();
    RunHead& head = heads_[h];
    head.at += entrySize_;
    if (head.at >= head.filled) {
      if (IndexStatus s = Refill(head); !s.ok()) return s;
    }
    // An exhausted run is not put back, so order_ shrinks until it is empty and the merge ends.
    if (head.filled > 0) Insert(h);
  }
  if (order_.empty()) return IndexStatus::Ok();
  const std::uint32_t smallest = order_.back();
  order_.pop_back();
  given_ = smallest;
  *entry = {Current(smallest), entrySize_};
  return IndexStatus::Ok();
}

}  // namespace payquill::index
