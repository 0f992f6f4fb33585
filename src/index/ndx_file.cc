/*
 * Carries an index tree's nodes between memory and its file, singly or as a batch. Open decodes
 * block 0 into header_, Create writes a header and an empty leaf, and both hand out the object
 * only after those steps succeed. PeekNode looks in the open batch, then the cache, then the file;
 * ReadNode decodes what it finds. WriteNode holds an image in pending_ until CommitBatch, or
 * outside a batch passes it to WriteImage, which updates file and cache. CommitBatch does not
 * touch block 0, so changes to header_ reach the file through a separate WriteHeader.
 */
#include "index/ndx_file.h"

#include <array>

namespace payquill {
namespace {

IndexStatus ReadError(int code, const std::string& path, const char* tag) {
  return IndexStatus::Error(static_cast<std::uint16_t>(code),
                            "Error reading index file: " + path + " [" + tag + "]");
}

IndexStatus WriteError(int code, const std::string& path, const char* tag) {
  return IndexStatus::Error(static_cast<std::uint16_t>(code),
                            "Error writing index file: " + path + " [" + tag + "]");
}

// A transfer that stopped short without an error code counts as a read or write fault.
constexpr int kReadFault = 30;
constexpr int kWriteFault = 29;

}  // namespace

// keyKind_ is computed from the member header_, since the parameter has been moved from by then.
// This relies on header_ being declared before keyKind_ in the class.
NdxFile::NdxFile(std::string path, std::unique_ptr<platform::File> file, NdxHeader header)
    : path_(std::move(path)),
      file_(std::move(file)),
      header_(std::move(header)),
      keyKind_(header_.keyKind()) {}

IndexStatus NdxFile::Open(platform::Env& env, const std::string& path,
                          const platform::OpenOptions& options, std::unique_ptr<NdxFile>* out) {
  out->reset();
  std::unique_ptr<platform::File> file;
  if (const int rc = env.OpenFile(path, options, &file); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc), "Unable to open index: " + path);
  }
  std::uint64_t size = 0;
  std::array<std::uint8_t, kNdxBlockSize> block{};
  // Two blocks are the least an index can have, the header and one node, so a file under 1024
  // bytes is refused before it is decoded.
  if (file->Size(&size) != 0 || size < 2 * kNdxBlockSize) {
    return IndexStatus::Error(222, "Unable to open index: " + path);
  }
  const platform::IoResult r = file->ReadAt(0, block);
  if (r.error != 0 || r.count != block.size()) {
    return IndexStatus::Error(222, "Unable to open index: " + path);
  }
  NdxHeader header;
  if (IndexStatus s = DecodeNdxHeader(block, &header); !s.ok()) {
    return IndexStatus::Error(222, "Unable to open index: " + path);
  }
  // The constructor is private, which rules out std::make_unique here.
  out->reset(new NdxFile(path, std::move(file), std::move(header)));
  return IndexStatus::Ok();
}

IndexStatus NdxFile::Create(platform::Env& env, const std::string& path, const NdxHeader& header,
                            std::uint32_t recordCount, std::string_view tableName,
                            std::unique_ptr<NdxFile>* out) {
  out->reset();
  std::unique_ptr<platform::File> file;
  const platform::OpenOptions options{platform::Access::kReadWrite, platform::Share::kCompat,
                                      platform::Disposition::kCreateAlways};
  if (const int rc = env.OpenFile(path, options, &file); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc), "File not open" + path);
  }
  NdxHeader h = header;
  // The caller's root and next free block are overridden because the new file holds just the
  // header and block 1. Once both writes succeed it is 1024 bytes long, the smallest size Open
  // accepts.
  h.rootBlock = 1;
  h.nextFreeBlock = 2;
  std::unique_ptr<NdxFile> ndx(new NdxFile(path, std::move(file), h));
  if (IndexStatus s = ndx->WriteHeader(recordCount, tableName); !s.ok()) return s;
  if (IndexStatus s = ndx->WriteNode(1, NdxNode::EmptyLeaf(ndx->layout())); !s.ok()) return s;
  *out = std::move(ndx);
  return IndexStatus::Ok();
}

void NdxFile::SetCacheCapacity(std::size_t capacity) {
  // Setting the capacity it already has leaves the held images in place.
  if (capacity != cache_.capacity()) cache_.SetCapacity(capacity);
}

IndexStatus NdxFile::PeekNode(std::uint32_t block, const std::uint8_t** image) {
  *image = nullptr;
  // Held nodes come first because the file still has their old content, or no such block at all,
  // until CommitBatch.
  for (const PendingNode& p : pending_) {
    if (p.block == block) {
      *image = p.image.data();
      return IndexStatus::Ok();
    }
  }
  if (block == 0 || block >= header_.nextFreeBlock) {
    return IndexStatus::Error(
        254, "Invalid Node Number (" + std::to_string(block) + ") " + path_ + " [GetNode]");
  }
  const bool cached = cache_.capacity() != 0;
  bool held = false;
  if (cached) {
    if (const NodeCache::Image* hit = cache_.Find(block)) {
      // The guard is consulted only on a hit. When it refuses, the block is read into scratch_ and
      // `held` keeps the cached image from being replaced.
      if (!cacheGuard_ || cacheGuard_()) {
        *image = hit->data();
        return IndexStatus::Ok();
      }
      held = true;
    }
  }
  // Widening the block number first keeps the offset from wrapping where size_t has 32 bits: block
  // 8388608 starts at byte 4294967296.
  const platform::IoResult r = file_->ReadAt(std::uint64_t{block} * kNdxBlockSize, scratch_);
  ++nodeReads_;
  if (r.error != 0 || r.count != scratch_.size()) {
    return ReadError(r.error != 0 ? r.error : kReadFault, path_, "SeekAndRead");
  }
  // The count comes from the file, and callers walk the entries by it. The header check guarantees
  // that keysPerNode entries fit the block, so a count within that limit stays inside the image.
  // With 20-byte entries and 25 keys the entries and the 8 other bytes take 508; a count of 26
  // would need 528.
  const std::uint32_t count = NodeView(layout(), scratch_.data()).count();
  if (count > header_.keysPerNode) {
    return IndexStatus::Error(254, "Invalid key count " + std::to_string(count) + " in node " +
                                       std::to_string(block) + " of " + path_ + " [GetNode]");
  }
  // A held image the guard refused stays: if the file differs, another program is changing
  // it, and the cache is cleared once its change is seen.
  if (cached && !held) cache_.Put(block, scratch_);
  *image = scratch_.data();
  return IndexStatus::Ok();
}

IndexStatus NdxFile::ReadNode(std::uint32_t block, NdxNode* node) {
  const std::uint8_t* image = nullptr;
  if (IndexStatus s = PeekNode(block, &image); !s.ok()) {
    *node = NdxNode(layout());
    return s;
  }
  return node->Decode(layout(), std::span<const std::uint8_t, kNdxBlockSize>(image, kNdxBlockSize));
}

IndexStatus NdxFile::WriteNode(std::uint32_t block, const NdxNode& node) {
  NodeCache::Image image;
  node.Encode(image);
  // Within a batch the last image of a block wins but keeps the place of its first write. Writing
  // 3, 1 and 3 again leaves 3 (second image), 1.
  if (batching_) {
    for (PendingNode& p : pending_) {
      if (p.block == block) {
        p.image = image;
        return IndexStatus::Ok();
      }
    }
    pending_.push_back({block, image});
    return IndexStatus::Ok();
  }
  return WriteImage(block, image);
}

// The cache takes the new image only after a full write, so during a failure it may still hold the
// block's former content for the put-back.
IndexStatus NdxFile::WriteImage(std::uint32_t block, const NodeCache::Image& image) {
  const std::uint64_t offset = std::uint64_t{block} * kNdxBlockSize;
  const platform::IoResult r = file_->WriteAt(offset, image);
  ++nodeWrites_;
  if (r.error != 0 || r.count != image.size()) {
    // A node cut by a failed write would cut the tree: its image as it was goes back when
    // this program holds it.
    if (const NodeCache::Image* before = cache_.Find(block)) file_->WriteAt(offset, *before);
    // Clearing has to follow the put-back, because `before` points into the cache.
    DropCache();
    return IndexStatus::Error(static_cast<std::uint16_t>(r.error != 0 ? r.error : kWriteFault),
                              "Error writing index file: " + path_);
  }
  cache_.Put(block, image);
  return IndexStatus::Ok();
}

// The header copy is what a failure or AbortBatch returns to, so take block numbers and change the
// root after this call. Calling it again discards the nodes held so far and makes the current
// header the new baseline.
void NdxFile::BeginBatch() {
  batching_ = true;
  pending_.clear();
  batchHeader_ = header_;
}

void NdxFile::AbortBatch() {
  batching_ = false;
  pending_.clear();
  // Restoring nextFreeBlock also gives back the block numbers allocated in the batch, so they will
  // be handed out again.
  header_ = batchHeader_;
  DropCache();
}

IndexStatus NdxFile::CommitBatch() {
  batching_ = false;
  // Divides old from new: with 7 here, blocks 1 to 6 existed before the batch and 7 upwards were
  // allocated in it.
  const std::uint32_t firstNew = batchHeader_.nextFreeBlock;
  std::vector<PendingNode> pending = std::move(pending_);
  pending_.clear();
  auto fail = [&](IndexStatus s) {
    header_ = batchHeader_;
    DropCache();
    return s;
  };
  // New blocks: nothing refers to them until an existing block is written.
  for (const PendingNode& p : pending) {
    if (p.block < firstNew) continue;
    if (IndexStatus s = WriteImage(p.block, p.image); !s.ok()) {
      // Cuts off whatever part of the new blocks was written. With firstNew 7 the file ends at
      // byte 3584 again, after block 6.
      file_->Truncate(std::uint64_t{firstNew} * kNdxBlockSize);
      return fail(s);
    }
  }
  // Existing blocks, each image as it was kept first so that a failure can put them back.
  std::vector<PendingNode> before;
  // All old images are collected before the first existing block is overwritten, so a failed read
  // here still leaves the old tree whole.
  for (const PendingNode& p : pending) {
    if (p.block >= firstNew) continue;
    PendingNode old{p.block, {}};
    if (const NodeCache::Image* cached = cache_.Find(p.block)) {
      old.image = *cached;
    } else {
      const platform::IoResult r = file_->ReadAt(std::uint64_t{p.block} * kNdxBlockSize, old.image);
      ++nodeReads_;
      if (r.error != 0 || r.count != old.image.size()) {
        file_->Truncate(std::uint64_t{firstNew} * kNdxBlockSize);
        return fail(ReadError(r.error != 0 ? r.error : kReadFault, path_, "SeekAndRead"));
      }
    }
    before.push_back(old);
  }
  std::size_t done = 0;
  for (const PendingNode& p : pending) {
    if (p.block >= firstNew) continue;
    if (IndexStatus s = WriteImage(p.block, p.image); !s.ok()) {
      // `before` has the same order as this loop, so before[done] is the block that just failed
      // and is put back too, as it may be partly written. If existing blocks 3, 1, 5 are pending
      // and 1 fails, done is 1 and blocks 3 and 1 are restored, while 5 was not yet touched.
      for (std::size_t i = 0; i <= done && i < before.size(); ++i) {
        file_->WriteAt(std::uint64_t{before[i].block} * kNdxBlockSize, before[i].image);
      }
      file_->Truncate(std::uint64_t{firstNew} * kNdxBlockSize);
      return fail(s);
    }
    ++done;
  }
  if (header_.nextFreeBlock < firstNew) {
    // The tree was emptied: the file ends after its one leaf.
    if (const int rc = file_->Truncate(std::uint64_t{header_.nextFreeBlock} * kNdxBlockSize);
        rc != 0) {
      DropCache();
      return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                                "Error writing index file: " + path_);
    }
    // Images of the blocks cut off must not stay cached under numbers that AllocateBlock will hand
    // out again.
    DropCache();
  }
  return IndexStatus::Ok();
}

IndexStatus NdxFile::ReadAnchor() {
  std::array<std::uint8_t, kNdxAnchorSize> anchor;
  const platform::IoResult r = file_->ReadAt(0, anchor);
  if (r.error != 0 || r.count != anchor.size()) {
    return IndexStatus::Error(static_cast<std::uint16_t>(r.error != 0 ? r.error : kReadFault),
                              "Error reading index file:  " + path_ + " [ReadAnchor]");
  }
  // Decoding into a copy carries over the expression and check area, which the anchor lacks, and
  // leaves header_ and the cache untouched if the anchor is refused.
  NdxHeader h = header_;
  if (IndexStatus s = DecodeNdxAnchor(anchor, &h); !s.ok()) {
    s.message += " " + path_ + " [ReadAnchor]";
    return s;
  }
  // Another program has written: any node may differ from the cached image.
  DropCache();
  header_ = std::move(h);
  // keyKind_ is a stored result, so it has to be refreshed whenever the key type bytes may have
  // changed.
  keyKind_ = header_.keyKind();
  return IndexStatus::Ok();
}

// Goes to the file at once, even inside a batch. Commit a new root node before calling this, or
// the file would name a root it does not hold yet.
IndexStatus NdxFile::WriteHeader(std::uint32_t recordCount, std::string_view tableName) {
  std::array<std::uint8_t, kNdxBlockSize> block;
  EncodeNdxHeader(header_, recordCount, tableName, block);
  const platform::IoResult r = file_->WriteAt(0, block);
  if (r.error != 0 || r.count != block.size()) {
    return WriteError(r.error != 0 ? r.error : kWriteFault, path_, "WriteAnchorNode");
  }
  return IndexStatus::Ok();
}

// A partial block at the end is not counted: 1300 bytes give 2.
IndexStatus NdxFile::BlockCount(std::uint32_t* blocks) {
  std::uint64_t size = 0;
  if (const int rc = file_->Size(&size); rc != 0) return ReadError(rc, path_, "SeekAndRead");
  *blocks = static_cast<std::uint32_t>(size / kNdxBlockSize);
  return IndexStatus::Ok();
}

IndexStatus NdxFile::Flush() {
  if (const int rc = file_->Flush(); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                              "Unable to flush file  [RIVAV.FlushFile]");
  }
  return IndexStatus::Ok();
}

// file_ is null afterwards, so a second Close returns Ok, but calls that read or write the file
// must not follow.
IndexStatus NdxFile::Close() {
  DropCache();
  if (!file_) return IndexStatus::Ok();
  const int rc = file_->Close();
  file_.reset();
  if (rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc), "Error closing index file: " + path_);
  }
  return IndexStatus::Ok();
}

}  // namespace payquill
