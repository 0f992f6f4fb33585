// Opens arbitrary bytes as a data file and works with it: every record read, one record
// rewritten and one appended, the header updated and the file closed. Any input must end
// in an error code or success, never in a crash, an out-of-bounds access or a runaway
// allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "memory_env.h"

using namespace payquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryEnv* env = [] {
    auto* e = new fuzz::MemoryEnv;
    TheEngine().SetEnv(e);
    return e;
  }();
  for (bool autoFix : {false, true}) {
    StartEngine();
    SetReportImmediately(false);
    SetAutoFixRecCount(autoFix);
    env->SetFile("/fuzz/t.DBF", std::vector<std::uint8_t>(data, data + size));
    TDbfHandle h;
    h.fileName = "/fuzz/t.DBF";
    OpenDBF(h);
    if (ErrorCode() != 0) {
      if (h.IsOpen() || !h.record.empty() || !h.fields.empty()) __builtin_trap();
      continue;
    }
    // Every field lies inside the record image.
    for (const TFieldDesc& f : h.fields) {
      if (f.offset + std::size_t{f.length} > h.record.size()) __builtin_trap();
    }
    const std::uint32_t last = std::min<std::uint32_t>(h.recordCount, 64);
    for (std::uint32_t r = 0; r <= last + 1; ++r) GetDbfRecord(h, r);
    if (h.recordCount > 0) {
      GetDbfRecord(h, 1);
      PutDbfRecord(h, 1);
    }
    PutDbfRecord(h, std::int64_t{h.recordCount} + 1);
    PutDbfDeletionFlag(h, 1);
    UpdateHeader(h);
    CloseDbf(h);
  }
  return 0;
}
