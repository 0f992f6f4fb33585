// An Env for tests that makes chosen calls fail: a short write, a full disk, an I/O error,
// a refused open. Wrap the real Env, install it where the code under test takes its Env,
// and arm faults before the call to break.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace payquill::platform {

enum class FaultOp {
  kOpen,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kFlush,
  kClose,
  kLock,
  kUnlock,
  kDelete,
  kRename,
  kCount
};

// One armed fault. The first `skip` matching calls succeed, the next `times` fail.
// A failing read or write transfers the first half of the bytes asked for and then
// returns `code`; code 0 makes it a plain short transfer (no error reported).
struct Fault {
  Fault(FaultOp op, int code, int skip = 0, int times = 1, std::string pathContains = {})
      : op(op), code(code), skip(skip), times(times), pathContains(std::move(pathContains)) {}

  FaultOp op = FaultOp::kWrite;
  int code = 0;
  int skip = 0;
  int times = 1;
  std::string pathContains;  // only files whose path contains this; empty: every file
};

inline constexpr int kShortTransfer = 0;
inline constexpr int kDiskFull = 101;   // what ENOSPC maps to on a write
inline constexpr int kWriteFault = 29;  // EIO on a write
inline constexpr int kReadFault = 30;   // EIO on a read

class FaultInjectionEnv : public EnvWrapper {
 public:
  explicit FaultInjectionEnv(Env& target = Env::Default()) : EnvWrapper(target) {}

  // TEST: arms a fault; faults are checked in the order they were armed.
  void Arm(Fault fault) { faults_.push_back(std::move(fault)); }
  void ClearFaults() { faults_.clear(); }
  // TEST: how many calls of this kind were made through this Env (failed ones included).
  int Calls(FaultOp op) const { return calls_[static_cast<int>(op)]; }
  void ResetCounts() { calls_.fill(0); }
  // TEST: pins the local date the Env reports.
  void SetToday(LocalDate date) { today_ = date; }
  // TEST: with `on`, Sleep returns at once and moves TickCount on by the time asked for, so
  // lock waits and time-outs run in no time.
  void SetInstantSleep(bool on) { instantSleep_ = on; }
  // TEST: how many times Sleep was called, and the microseconds asked for in all.
  int Sleeps() const { return sleeps_; }
  std::uint64_t SleptMicroseconds() const { return slept_; }

  int OpenFile(const std::string& path, const OpenOptions& options,
               std::unique_ptr<File>* out) override;
  int DeleteFile(const std::string& path) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  LocalDate Today() override { return today_ ? *today_ : EnvWrapper::Today(); }
  std::uint64_t TickCount() override { return EnvWrapper::TickCount() + skippedMillis_; }
  void Sleep(std::uint64_t microseconds) override;

  // Counts the call and returns the code of the fault that hits it, if any.
  std::optional<int> Hit(FaultOp op, const std::string& path);

 private:
  std::vector<Fault> faults_;
  std::array<int, static_cast<int>(FaultOp::kCount)> calls_{};
  std::optional<LocalDate> today_;
  bool instantSleep_ = false;
  int sleeps_ = 0;
  std::uint64_t slept_ = 0;
  std::uint64_t skippedMicros_ = 0;  // slept instantly
  std::uint64_t skippedMillis_ = 0;  // skippedMicros_ in whole milliseconds
};

}  // namespace payquill::platform
