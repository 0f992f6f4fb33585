// The command-line tool's test fixture: a scratch folder of its own per test (removed
// afterwards), the engine started fresh around each test, and quilldb's commands run in this
// process with their exit status and both outputs captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/quilldb.h"

namespace payquill::tools {

// A file's whole contents ("" when it cannot be read).
inline std::string Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct QuilldbResult {
  int rc = 0;
  std::string out;
  std::string err;
};

class QuilldbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("pq_" + std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    StartEngine();
  }
  void TearDown() override {
    StartEngine();
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static QuilldbResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    QuilldbResult r;
    r.rc = RunQuilldb(args, in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  std::filesystem::path dir_;
};

}  // namespace payquill::tools
