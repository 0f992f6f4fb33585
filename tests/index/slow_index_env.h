// An Env whose index files (".ndx") answer each read and write only after a pause, so that
// two programs' brackets overlap often enough for a test to see what an overlap does.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "platform/env.h"

namespace payquill::testing {

class SlowIndexEnv : public platform::EnvWrapper {
 public:
  SlowIndexEnv(platform::Env& target, unsigned readPauseMicros, unsigned writePauseMicros)
      : EnvWrapper(target), readPause_(readPauseMicros), writePause_(writePauseMicros) {}

  int OpenFile(const std::string& path, const platform::OpenOptions& options,
               std::unique_ptr<platform::File>* out) override {
    const int rc = EnvWrapper::OpenFile(path, options, out);
    const bool index = path.size() > 4 && path.compare(path.size() - 4, 4, ".ndx") == 0;
    if (rc == 0 && index)
      *out = std::make_unique<SlowFile>(std::move(*out), readPause_, writePause_);
    return rc;
  }

 private:
  class SlowFile final : public platform::File {
   public:
    SlowFile(std::unique_ptr<platform::File> base, unsigned readPause, unsigned writePause)
        : base_(std::move(base)), readPause_(readPause), writePause_(writePause) {}
    platform::IoResult ReadAt(std::uint64_t o, std::span<std::uint8_t> out) override {
      if (readPause_ != 0) ::usleep(readPause_);
      return base_->ReadAt(o, out);
    }
    platform::IoResult WriteAt(std::uint64_t o, std::span<const std::uint8_t> d) override {
      if (writePause_ != 0) ::usleep(writePause_);
      return base_->WriteAt(o, d);
    }
    int Size(std::uint64_t* size) override { return base_->Size(size); }
    int Truncate(std::uint64_t size) override { return base_->Truncate(size); }
    int Flush() override { return base_->Flush(); }
    int Close() override { return base_->Close(); }
    int LockRange(std::uint64_t o, std::uint64_t l) override { return base_->LockRange(o, l); }
    int UnlockRange(std::uint64_t o, std::uint64_t l) override { return base_->UnlockRange(o, l); }
    int RangeLockedElsewhere(std::uint64_t o, std::uint64_t l, bool* held) override {
      return base_->RangeLockedElsewhere(o, l, held);
    }
    int FileSystemType(std::uint64_t* type) override { return base_->FileSystemType(type); }
    const std::string& Path() const override { return base_->Path(); }

   private:
    std::unique_ptr<platform::File> base_;
    unsigned readPause_;
    unsigned writePause_;
  };

  unsigned readPause_;
  unsigned writePause_;
};

}  // namespace payquill::testing
