// Shared pieces of the engine tests: a scratch directory, whole-file reads and writes,
// and a fixture that starts the engine on a fault-injection Env with a pinned date.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "platform/fault_injection_env.h"

namespace payquill::testing {

using Bytes = std::vector<std::uint8_t>;

// A path that cannot be opened yields an empty vector, the same result as an empty file.
inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep test processes running side by side out of
    // each other's directories.
    dir_ = std::filesystem::temp_directory_path() / ("pq_" + std::to_string(::getpid()) + "_" +
                                                     info->test_suite_name() + "_" + info->name());
    // Process ids are reused, so leftovers under the same name go before the directory is made.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    env_.SetToday({2024, 7, 4});
    TheEngine().SetEnv(&env_);
    StartEngine();
    // Has to follow StartEngine, which turns immediate reporting on; left on, an error that a test
    // expects could end the process.
    SetReportImmediately(false);
  }
  void TearDown() override {
    // The engine holds the address of env_, a member that dies with the fixture, so it is detached
    // here first.
    TheEngine().SetEnv(nullptr);
    StartEngine();
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  platform::FaultInjectionEnv env_;
};

}  // namespace payquill::testing
