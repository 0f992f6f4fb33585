// The temporary file that holds the sorted runs of an index build.
//
// Created on first use as a new, uniquely named "DUZ..." file in the temporary-files
// directory; closed and deleted when the object goes away, whether the build succeeded or
// not. Runs are appended one after another through a write buffer and read back by
// position during the merge. The file holds raw sort entries (key bytes, then the 32-bit
// little-endian record number) with nothing around them; each run is known to the caller
// only by its first byte and its entry count.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "index/ndx_status.h"
#include "platform/env.h"

namespace payquill::index {

class RunFile {
 public:
  explicit RunFile(platform::Env& env, std::size_t writeBuffer = 64 * 1024);
  ~RunFile();
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  // The file's name; "" before the first Append.
  const std::string& path() const { return path_; }
  // Bytes appended so far (written or still buffered).
  std::uint64_t size() const { return size_; }

  // Appends bytes at the end, creating the file on first use.
  IndexStatus Append(std::span<const std::uint8_t> bytes);
  // Writes what the buffer still holds.
  IndexStatus Flush();
  // Reads exactly out.size() bytes at `offset` (after Flush). A short read is an error.
  IndexStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> out);

 private:
  IndexStatus Create();

  platform::Env& env_;
  std::string path_;
  std::unique_ptr<platform::File> file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;  // bytes on disk
  std::uint64_t size_ = 0;     // bytes on disk + buffered
};

}  // namespace payquill::index
