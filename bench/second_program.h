// A second program for the shared benchmarks: a child process that opens the table shared
// (and whatever else `open` opens, such as its indexes) and keeps it open until the
// benchmark is done with it, so the program measured really shares the table. Created
// before the benchmark opens anything itself, so the child inherits no open file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "engine/work_area.h"

namespace payquill::bench {

class SecondProgram {
 public:
  // `open` runs in the child; it returns false when the table could not be opened.
  explicit SecondProgram(const std::function<bool()>& open) {
    int ready[2];
    int stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      const char answer = open() ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char c;
      while (::read(stop[0], &c, 1) > 0) {
      }
      CloseAllWorkAreas();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char answer = 'n';
    ok_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~SecondProgram() {
    ::close(stop_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  SecondProgram(const SecondProgram&) = delete;
  SecondProgram& operator=(const SecondProgram&) = delete;

  // The child has the table open.
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool ok_ = false;
};

// The number of records the benchmarks work with: $PAYQUILL_BENCH_RECORDS (for quick runs
// while iterating), or one million.
inline int BenchRecords() {
  static const int n = [] {
    const char* text = std::getenv("PAYQUILL_BENCH_RECORDS");
    const int v = text != nullptr ? std::atoi(text) : 0;
    return v > 0 ? v : 1'000'000;
  }();
  return n;
}

}  // namespace payquill::bench
