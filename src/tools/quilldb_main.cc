#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/quilldb.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Index builds show their progress only to someone watching a terminal.
  const bool terminal = ::isatty(STDOUT_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0;
  return payquill::tools::RunQuilldb(args, std::cin, std::cout, std::cerr,
                                     terminal ? &std::cerr : nullptr);
}
