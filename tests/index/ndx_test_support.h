// Helpers for index tests: a temporary folder, and index files filled through the
// maintenance routines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "index/ndx_file.h"
#include "index/ndx_key.h"
#include "index/ndx_tree.h"
#include "platform/env.h"

namespace payquill::test {

// Gives index tests a scratch folder that goes away with its owner, index files created or opened
// in it, and a whole index read back as a plain list. The tests declare the folder before the
// file, so the file object is destroyed before the folder is removed. A failed create or open is
// recorded with EXPECT, which lets the test run on.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ndxtestXXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::unique_ptr<NdxFile> CreateNdx(const std::string& path, char letter, int keyLength,
                                          bool unique = false, std::string expr = "KEY") {
  std::unique_ptr<NdxFile> f;
  IndexStatus s =
      NdxFile::Create(platform::Env::Default(), path,
                      NewNdxHeader(letter, keyLength, unique, std::move(expr)), 0, "T.DBF", &f);
  EXPECT_TRUE(s.ok()) << s.message;
  return f;
}

inline std::unique_ptr<NdxFile> OpenNdx(const std::string& path) {
  std::unique_ptr<NdxFile> f;
  IndexStatus s = NdxFile::Open(platform::Env::Default(), path, {}, &f);
  EXPECT_TRUE(s.ok()) << s.message;
  return f;
}

// The span only points into s, which must outlive it; a temporary lasts until the call it is
// passed to returns.
inline std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Every (key, record) in index order, walked with First/Next.
inline std::vector<std::pair<std::string, std::uint32_t>> Walk(NdxFile& f) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  NdxTree t(f);
  IndexStatus s = t.First();
  EXPECT_TRUE(s.ok()) << s.message;
  while (s.ok() && t.hasEntry() && !t.eof()) {
    auto k = t.key();
    out.emplace_back(std::string(k.begin(), k.end()), t.record());
    bool moved = false;
    s = t.Next(&moved);
    EXPECT_TRUE(s.ok()) << s.message;
    // Next at the last key succeeds without moving; stopping here keeps that entry from being
    // listed twice.
    if (!moved) break;
  }
  return out;
}

}  // namespace payquill::test
