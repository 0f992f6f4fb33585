// Runs the lock helper program (lock_helper.cc) as a separate process and talks to it
// line by line over pipes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace payquill::testing {

class HelperProcess {
 public:
  HelperProcess() {
    ::signal(SIGPIPE, SIG_IGN);  // a helper that ended must not take the test with it
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      ::execl(PAYQUILL_LOCK_HELPER, PAYQUILL_LOCK_HELPER, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    to_ = ::fdopen(toChild[1], "w");
    from_ = ::fdopen(fromChild[0], "r");
  }
  ~HelperProcess() {
    if (to_ != nullptr) {
      std::fputs("quit\n", to_);
      std::fclose(to_);
      to_ = nullptr;
    }
    if (pid_ > 0) Wait();
    if (from_ != nullptr) std::fclose(from_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Sends one command without waiting for the answer.
  void Send(const std::string& command) {
    std::fputs((command + "\n").c_str(), to_);
    std::fflush(to_);
  }
  // The next answer line ("" when the helper ended).
  std::string Answer() {
    char line[512];
    if (std::fgets(line, sizeof line, from_) == nullptr) return {};
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::string Ask(const std::string& command) {
    Send(command);
    return Answer();
  }
  // Ends the helper at once (SIGKILL) and waits for it.
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Wait();
  }
  // Waits for the helper to end; its exit status (-1 when it was killed).
  int Wait() {
    if (pid_ <= 0) return -1;
    if (to_ != nullptr) {
      std::fclose(to_);  // a helper waiting for a command ends at end of input
      to_ = nullptr;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

}  // namespace payquill::testing
