/*
 * Collects appended bytes in a memory buffer and moves them to a temporary file in pieces, to be
 * read back by offset. Append flushes the buffer when it is full, but ReadAt sees only flushed
 * bytes, so a Flush must come between the last Append and the reads. Between calls size_ equals
 * written_ plus used_.
 */
#include "index/run_file.h"

#include <algorithm>
#include <cstring>

namespace payquill::index {
namespace {

constexpr const char* kTag = " [MakeIndex]";
// A transfer that stopped short without a code counts as a write or read fault.
constexpr std::uint16_t kWriteFault = 29;
constexpr std::uint16_t kReadFault = 30;

}  // namespace

// The floor of 512 keeps the buffer from being empty; with no room, Append would copy 0 bytes per
// pass and never end.
RunFile::RunFile(platform::Env& env, std::size_t writeBuffer)
    : env_(env), buffer_(std::max<std::size_t>(writeBuffer, 512)) {}

RunFile::~RunFile() {
  if (file_) file_->Close();
  file_.reset();
  if (!path_.empty()) env_.DeleteFile(path_);
}

IndexStatus RunFile::Create() {
  std::string path;
  if (const int rc = env_.CreateUniqueTempFile("DUZ", &path); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                              "Error requesting unique file name [UniqueFilename]");
  }
  path_ = std::move(path);  // from here on the destructor deletes it
  const platform::OpenOptions options{platform::Access::kReadWrite, platform::Share::kCompat,
                                      platform::Disposition::kOpenExisting};
  if (const int rc = env_.OpenFile(path_, options, &file_); rc != 0) {
    return IndexStatus::Error(static_cast<std::uint16_t>(rc), kTag);
  }
  return IndexStatus::Ok();
}

IndexStatus RunFile::Append(std::span<const std::uint8_t> bytes) {
  if (!file_) {
    if (IndexStatus s = Create(); !s.ok()) return s;
  }
  while (!bytes.empty()) {
    // A full buffer is written only once more bytes arrive: with 512 bytes of room, a first append
    // of 700 flushes 512 and leaves 188 buffered.
    if (used_ == buffer_.size()) {
      if (IndexStatus s = Flush(); !s.ok()) return s;
    }
    const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    size_ += n;
    bytes = bytes.subspan(n);
  }
  return IndexStatus::Ok();
}

IndexStatus RunFile::Flush() {
  if (used_ == 0) return IndexStatus::Ok();
  const platform::IoResult r = file_->WriteAt(written_, std::span(buffer_).first(used_));
  if (r.error != 0 || r.count != used_) {
    return IndexStatus::Error(r.error != 0 ? static_cast<std::uint16_t>(r.error) : kWriteFault,
                              kTag);
  }
  // Reached only after a complete write. A failure leaves both counters alone, so another Flush
  // writes the same bytes at the same offset.
  written_ += used_;
  used_ = 0;
  return IndexStatus::Ok();
}

IndexStatus RunFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!file_ || offset + out.size() > written_) return IndexStatus::Error(kReadFault, kTag);
  const platform::IoResult r = file_->ReadAt(offset, out);
  if (r.error != 0 || r.count != out.size()) {
    return IndexStatus::Error(r.error != 0 ? static_cast<std::uint16_t>(r.error) : kReadFault,
                              kTag);
  }
  return IndexStatus::Ok();
}

}  // namespace payquill::index
