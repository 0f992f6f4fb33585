#include <iostream>
#include <string>
#include <vector>

#include "tools/quilldb.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return payquill::tools::RunQuilldb(args, std::cin, std::cout, std::cerr);
}
