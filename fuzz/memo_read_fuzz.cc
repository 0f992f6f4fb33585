// Reads memos out of arbitrary bytes taken as a memo file, then stores one and reads it
// back. Input: byte 0 bit 0 chooses dBASE IV, bytes 1..12 three memo references (signed
// 32-bit, little-endian), the rest is the memo file. References past the end, lengths
// that lie, block sizes of every kind and broken free chains must end in one of the
// memo module's error codes or in success, never in a crash, a runaway loop or an
// unbounded allocation; a memo stored successfully must read back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "memo/memo_file.h"
#include "memory_env.h"

using namespace payquill;

namespace {

bool ReadCodeAllowed(int code) { return code == 0 || code == 1003 || code == 30; }
// 29/30 short transfers, 101 the memory file's size limit, 1005 a block number too large.
bool StoreCodeAllowed(int code) {
  return code == 0 || code == 29 || code == 30 || code == 101 || code == 1005;
}

std::int32_t Reference(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (p[1] << 8) |
                                   (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryEnv* env = [] {
    auto* e = new fuzz::MemoryEnv;
    TheEngine().SetEnv(e);
    return e;
  }();
  if (size < 13) return 0;
  StartEngine();
  SetReportImmediately(false);
  const MemoFormat format = (data[0] & 1) != 0 ? MemoFormat::kDbase4 : MemoFormat::kDbase3;
  env->SetFile("/fuzz/t.DBT", std::vector<std::uint8_t>(data + 13, data + size));
  std::unique_ptr<MemoFile> memo;
  const MemoError opened = MemoFile::Open("/fuzz/t.DBT", {}, format, &memo);
  if (!opened.ok()) {
    if (opened.code != 30 && opened.code != 2) std::abort();
    return 0;
  }
  MemoLines lines;
  for (int i = 0; i < 3; ++i) {
    const MemoError e = memo->Read(Reference(data + 1 + 4 * i), 1, lines);
    if (!ReadCodeAllowed(e.code)) std::abort();
    if (lines.size() > kMaxMemoLines) std::abort();
    for (const MemoLine& line : lines) {
      if (line.text.size() > kMaxMemoLineLength) std::abort();
    }
  }
  const MemoLines text = {{"stored", LineEnd::kHard}, {std::string(600, 's'), LineEnd::kNone}};
  const std::int32_t old = Reference(data + 1);
  std::uint32_t block = 0;
  const MemoError stored = memo->Store(text, old > 0 ? static_cast<std::uint32_t>(old) : 0, &block);
  if (!StoreCodeAllowed(stored.code)) std::abort();
  if (stored.ok()) {
    if (block == 0) std::abort();
    MemoLines back;
    if (!memo->Read(static_cast<std::int32_t>(block), 1, back).ok()) std::abort();
    if (JoinMemoLines(back) != JoinMemoLines(text)) std::abort();
  }
  if (format == MemoFormat::kDbase4) {
    std::vector<FreeGroup> groups;
    std::uint32_t tail = 0;
    memo->FreeChain(&groups, &tail);
  }
  return 0;
}
