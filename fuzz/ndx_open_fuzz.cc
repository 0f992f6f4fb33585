// Opens arbitrary bytes as an index file and works with it: walks it forwards and
// backwards, seeks, runs the tree checker, and inserts and removes a few keys. Any input
// must end in an error status or success, never in a crash, an out-of-bounds access, an
// endless walk or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/ndx_file.h"
#include "index/ndx_tree.h"
#include "index/tree_check.h"
#include "memory_env.h"

using namespace payquill;

namespace {

// Moves at most `limit` steps; a longer walk means the tree loops.
void WalkBounded(NdxTree& t, bool forward, int limit) {
  if (!(forward ? t.First() : t.Last()).ok()) return;
  for (int i = 0; i < limit; ++i) {
    (void)t.key();
    (void)t.record();
    bool moved = false;
    if (!(forward ? t.Next(&moved) : t.Prior(&moved)).ok() || !moved) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryEnv* env = new fuzz::MemoryEnv;
  env->SetFile("/fuzz/t.ndx", std::vector<std::uint8_t>(data, data + size));
  std::unique_ptr<NdxFile> f;
  if (!NdxFile::Open(*env, "/fuzz/t.ndx", {}, &f).ok()) {
    if (f != nullptr) __builtin_trap();
    return 0;
  }
  f->SetCacheCapacity(size % 2 == 0 ? 8 : 0);
  // Every block a walk can reach lies below the next free block; bound the walk by it.
  const int limit = 64 * static_cast<int>(std::min<std::uint32_t>(f->header().nextFreeBlock, 4096));
  NdxTree t(*f);
  WalkBounded(t, true, limit);
  WalkBounded(t, false, limit);
  (void)CheckTree(*f, 1000);
  const std::size_t keyLength = f->header().keyLength;
  std::string key(keyLength, 'K');
  for (std::size_t i = 0; i < keyLength && i < size; ++i) key[i] = static_cast<char>(data[i]);
  const auto bytes =
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  (void)t.Seek(bytes);
  for (std::uint32_t r = 1; r <= 3; ++r) {
    bool inserted = false;
    if (!t.Insert(bytes, r, f->header().unique != 0, &inserted).ok()) break;
  }
  (void)t.Remove(bytes, 2);
  WalkBounded(t, true, limit);
  (void)f->WriteHeader(0, "T.DBF");
  (void)f->Close();
  return 0;
}
