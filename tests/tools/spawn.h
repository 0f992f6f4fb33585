// Running another program from a test: the real quilldb (under strace for the kill tests)
// or python3, with standard input from a file and standard output to a file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace payquill::tools {

struct Exit {
  bool killed = false;  // ended by SIGKILL
  int code = -1;        // exit status otherwise
};

// Runs a program (looked up in PATH) with standard input from `inFile` ("": /dev/null) and
// standard output to `outFile`; standard error is discarded.
inline Exit Spawn(const std::vector<std::string>& args, const std::string& outFile,
                  const std::string& inFile = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    const int in = inFile.empty() ? null : ::open(inFile.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Exit e;
  e.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return e;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace payquill::tools
