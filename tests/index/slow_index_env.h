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
  class SlowFile final : public platform::FileWrapper {
   public:
    SlowFile(std::unique_ptr<platform::File> base, unsigned readPause, unsigned writePause)
        : FileWrapper(std::move(base)), readPause_(readPause), writePause_(writePause) {}
    platform::IoResult ReadAt(std::uint64_t o, std::span<std::uint8_t> out) override {
      if (readPause_ != 0) ::usleep(readPause_);
      return target().ReadAt(o, out);
    }
    platform::IoResult WriteAt(std::uint64_t o, std::span<const std::uint8_t> d) override {
      if (writePause_ != 0) ::usleep(writePause_);
      return target().WriteAt(o, d);
    }

   private:
    unsigned readPause_;
    unsigned writePause_;
  };

  unsigned readPause_;
  unsigned writePause_;
};

}  // namespace payquill::testing
