// An open index file: its header, block reads and writes, and an optional node cache.
//
// Nodes are read and written whole (512 bytes at block * 512). With a cache, node images
// read or written are kept in memory (node_cache.h); writes go to the file at once and
// update the cached image, so the file is always complete and nothing is lost when the
// program ends. The cache may serve a read only while it is known to equal the file:
// always when nobody else can write the file; for a file other programs share, only while
// the guard says so (the owner clears the cache whenever another program may have written).
// Reads the guard refuses go to the file (and fill the cache, but leave a held image as it is).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/ndx_header.h"
#include "index/ndx_node.h"
#include "index/ndx_status.h"
#include "index/node_cache.h"
#include "platform/env.h"

namespace payquill {

class NdxFile {
 public:
  // Opens an existing index file read/write (or read-only) and reads its header. Refuses
  // with code 222 a file shorter than 1024 bytes or a header that cannot be read.
  static IndexStatus Open(platform::Env& env, const std::string& path,
                          const platform::OpenOptions& options, std::unique_ptr<NdxFile>* out);
  // Creates (replacing) an index file holding `header` and block 1 as an empty leaf.
  static IndexStatus Create(platform::Env& env, const std::string& path, const NdxHeader& header,
                            std::uint32_t recordCount, std::string_view tableName,
                            std::unique_ptr<NdxFile>* out);

  const std::string& path() const { return path_; }
  const NdxHeader& header() const { return header_; }
  NdxHeader& mutableHeader() { return header_; }
  NodeLayout layout() const { return NodeLayout::Of(header_); }
  KeyKind keyKind() const { return keyKind_; }
  platform::File& file() { return *file_; }

  // Node cache of `capacity` nodes; 0 switches it off (and drops what it held).
  void SetCacheCapacity(std::size_t capacity);
  std::size_t cacheCapacity() const { return cache_.capacity(); }
  void DropCache() { cache_.Clear(); }
  // While `guard` returns false, reads are not served from the cache. None: always served.
  void SetCacheGuard(std::function<bool()> guard) { cacheGuard_ = std::move(guard); }

  // Reads node `block`. Block 0, a block at or beyond the next free block or beyond the
  // end of the file, and a short read are refused.
  IndexStatus ReadNode(std::uint32_t block, NdxNode* node);
  // The same without a copy: *image points at the block's image (in the cache, or in a buffer
  // of this file), valid until the next call on this file. Its key count has been checked.
  IndexStatus PeekNode(std::uint32_t block, const std::uint8_t** image);
  IndexStatus WriteNode(std::uint32_t block, const NdxNode& node);
  // A new block number from the header's next free block (which is incremented).
  std::uint32_t AllocateBlock() { return header_.nextFreeBlock++; }

  // One change of the tree as a whole. Between BeginBatch and CommitBatch node writes are
  // held in memory (reads see them). CommitBatch writes the new blocks (from the next free
  // block at BeginBatch on) first and the blocks that existed after them, so a failed write
  // of a new block (a full disk) leaves the file as it was (cut back to its old end); a
  // failed write of an existing block puts back the existing blocks written before it. On
  // failure, and after AbortBatch, the header in memory is as it was at BeginBatch and the
  // node cache is empty.
  void BeginBatch();
  IndexStatus CommitBatch();
  void AbortBatch();

  // Reads the first 24 header bytes again (another program may have changed them, and any
  // node with them: the node cache is cleared).
  IndexStatus ReadAnchor();
  // Writes the whole header block with the check area.
  IndexStatus WriteHeader(std::uint32_t recordCount, std::string_view tableName);
  // The number of 512-byte blocks the file holds.
  IndexStatus BlockCount(std::uint32_t* blocks);
  IndexStatus Flush();
  IndexStatus Close();

  // Counts of node transfers, for tests of "writes nothing".
  std::uint64_t nodeWrites() const { return nodeWrites_; }
  std::uint64_t nodeReads() const { return nodeReads_; }

 private:
  NdxFile(std::string path, std::unique_ptr<platform::File> file, NdxHeader header);

  std::string path_;
  std::unique_ptr<platform::File> file_;
  NdxHeader header_;
  KeyKind keyKind_;
  NodeCache cache_;
  NodeCache::Image scratch_{};  // a block read past the cache
  std::function<bool()> cacheGuard_;
  std::uint64_t nodeWrites_ = 0;
  std::uint64_t nodeReads_ = 0;
  // The open batch: the node images written in it, in the order of their first write.
  struct PendingNode {
    std::uint32_t block;
    NodeCache::Image image;
  };
  bool batching_ = false;
  std::vector<PendingNode> pending_;
  NdxHeader batchHeader_;
  IndexStatus WriteImage(std::uint32_t block, const NodeCache::Image& image);
};

}  // namespace payquill
