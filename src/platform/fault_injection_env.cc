/*
 * Puts a layer over another Env that counts calls and makes armed ones fail. OpenFile hands out
 * files wrapped in FaultFile, whose overrides ask Hit about the kind of call and the path, as the
 * Env's own open, delete and rename do. Hit uses up the skip and times counters of the armed
 * faults, so files opened through one Env share its faults and counts. Those files hold a
 * reference to the Env, which has to outlive them.
 */
#include "platform/fault_injection_env.h"

#include <utility>

namespace payquill::platform {
namespace {

// Wraps a real file and consults the Env before each call.
class FaultFile final : public FileWrapper {
 public:
  FaultFile(FaultInjectionEnv& env, std::unique_ptr<File> base)
      : FileWrapper(std::move(base)), env_(env) {}

  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (auto code = env_.Hit(FaultOp::kRead, Path())) {
      // Half is rounded down, so a hit on a 7-byte read asks for 3. Any error of that half read
      // gives way to the armed code.
      IoResult half = target().ReadAt(offset, out.first(out.size() / 2));
      return {half.count, *code};
    }
    return target().ReadAt(offset, out);
  }
  IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (auto code = env_.Hit(FaultOp::kWrite, Path())) {
      IoResult half = target().WriteAt(offset, data.first(data.size() / 2));
      return {half.count, *code};
    }
    return target().WriteAt(offset, data);
  }
  int Size(std::uint64_t* size) override {
    if (auto code = env_.Hit(FaultOp::kSize, Path())) return *code;
    return target().Size(size);
  }
  int Truncate(std::uint64_t size) override {
    if (auto code = env_.Hit(FaultOp::kTruncate, Path())) return *code;
    return target().Truncate(size);
  }
  int Flush() override {
    if (auto code = env_.Hit(FaultOp::kFlush, Path())) return *code;
    return target().Flush();
  }
  int Close() override {
    // The file is closed either way, as a real failing close leaves it.
    const int err = target().Close();
    if (auto code = env_.Hit(FaultOp::kClose, Path())) return *code;
    return err;
  }
  int LockRange(std::uint64_t offset, std::uint64_t length) override {
    if (auto code = env_.Hit(FaultOp::kLock, Path())) return *code;
    return target().LockRange(offset, length);
  }
  int UnlockRange(std::uint64_t offset, std::uint64_t length) override {
    if (auto code = env_.Hit(FaultOp::kUnlock, Path())) return *code;
    return target().UnlockRange(offset, length);
  }

 private:
  FaultInjectionEnv& env_;
};

}  // namespace

std::optional<int> FaultInjectionEnv::Hit(FaultOp op, const std::string& path) {
  ++calls_[static_cast<int>(op)];
  for (Fault& f : faults_) {
    if (f.op != op || f.times <= 0) continue;
    if (!f.pathContains.empty() && path.find(f.pathContains) == std::string::npos) continue;
    // A fault that is still skipping does not end the search, so one armed later can hit this same
    // call. Alone, skip 1 and times 2 let call 1 pass, fail calls 2 and 3 and let call 4 pass.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    --f.times;
    return f.code;
  }
  return std::nullopt;
}

int FaultInjectionEnv::OpenFile(const std::string& path, const OpenOptions& options,
                                std::unique_ptr<File>* out) {
  out->reset();
  // Code 0 stands for a short transfer, which an open cannot have; returning it would report
  // success with *out empty, so it becomes 5.
  if (auto code = Hit(FaultOp::kOpen, path)) return *code != 0 ? *code : 5;
  std::unique_ptr<File> base;
  const int err = EnvWrapper::OpenFile(path, options, &base);
  if (err != 0) return err;
  *out = std::make_unique<FaultFile>(*this, std::move(base));
  return 0;
}

int FaultInjectionEnv::DeleteFile(const std::string& path) {
  if (auto code = Hit(FaultOp::kDelete, path)) return *code != 0 ? *code : 5;
  return EnvWrapper::DeleteFile(path);
}

int FaultInjectionEnv::RenameFile(const std::string& from, const std::string& to) {
  // Faults are matched against the old name only.
  if (auto code = Hit(FaultOp::kRename, from)) return *code != 0 ? *code : 5;
  return EnvWrapper::RenameFile(from, to);
}

void FaultInjectionEnv::Sleep(std::uint64_t microseconds) {
  ++sleeps_;
  slept_ += microseconds;
  if (!instantSleep_) {
    EnvWrapper::Sleep(microseconds);
    return;
  }
  // Summing microseconds before dividing keeps short sleeps from getting lost: two of 600 make
  // 1200 and move the tick count by 1, where dividing each would give 0.
  skippedMicros_ += microseconds;
  skippedMillis_ = skippedMicros_ / 1000;
}

}  // namespace payquill::platform
