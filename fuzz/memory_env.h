// An Env whose files live in memory, so a fuzz target can open thousands of inputs a second
// without touching the disk. Only OpenFile and FileExists are served from memory; the rest
// goes to the real Env.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace payquill::fuzz {

class MemoryEnv : public platform::EnvWrapper {
 public:
  // Files may not grow past this, so that hostile offsets cannot make us allocate without
  // limit; a larger write fails as a full disk would.
  static constexpr std::uint64_t kMaxFileSize = 1 << 20;

  MemoryEnv() : EnvWrapper(platform::Env::Default()) {}

  void SetFile(const std::string& path, std::vector<std::uint8_t> bytes) {
    files_[path] = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  }

  int OpenFile(const std::string& path, const platform::OpenOptions& options,
               std::unique_ptr<platform::File>* out) override {
    auto it = files_.find(path);
    if (it == files_.end()) {
      if (options.disposition != platform::Disposition::kCreateAlways) return 2;
      it = files_.emplace(path, std::make_shared<std::vector<std::uint8_t>>()).first;
    }
    if (options.disposition == platform::Disposition::kCreateAlways) it->second->clear();
    *out = std::make_unique<MemoryFile>(path, it->second);
    return 0;
  }
  bool FileExists(const std::string& name) override { return files_.count(name) != 0; }
  platform::LocalDate Today() override { return {2024, 7, 4}; }

 private:
  class MemoryFile final : public platform::File {
   public:
    MemoryFile(std::string path, std::shared_ptr<std::vector<std::uint8_t>> data)
        : path_(std::move(path)), data_(std::move(data)) {}
    platform::IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (offset >= data_->size()) return {0, 0};
      const std::size_t n = std::min<std::uint64_t>(out.size(), data_->size() - offset);
      std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
      return {n, 0};
    }
    platform::IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override {
      if (offset + in.size() > kMaxFileSize) return {0, 101};
      if (data_->size() < offset + in.size()) data_->resize(offset + in.size());
      std::copy(in.begin(), in.end(), data_->begin() + static_cast<std::ptrdiff_t>(offset));
      return {in.size(), 0};
    }
    int Size(std::uint64_t* size) override {
      *size = data_->size();
      return 0;
    }
    int Truncate(std::uint64_t size) override {
      if (size > kMaxFileSize) return 101;
      data_->resize(size);
      return 0;
    }
    int Flush() override { return 0; }
    int Close() override { return 0; }
    int LockRange(std::uint64_t, std::uint64_t) override { return 0; }
    int UnlockRange(std::uint64_t, std::uint64_t) override { return 0; }
    const std::string& Path() const override { return path_; }

   private:
    std::string path_;
    std::shared_ptr<std::vector<std::uint8_t>> data_;
  };

  std::map<std::string, std::shared_ptr<std::vector<std::uint8_t>>> files_;
};

}  // namespace payquill::fuzz
