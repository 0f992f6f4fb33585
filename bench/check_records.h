// The one million check records the index benchmarks share: a table of 30-character last
// names (all different) and amounts, with a LAST and an AMOUNT index kept in step while
// it was filled. Built once into $TMPDIR/payquill_ndx_bench_<count> (a few minutes the first
// time for a million records); $PAYQUILL_BENCH_RECORDS sets the count for quick runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "engine/dbf_create.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "index/index_module.h"
#include "index/ndx_file.h"
#include "second_program.h"

namespace payquill::bench {

inline std::string Dir() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/payquill_ndx_bench_" + std::to_string(BenchRecords());
}

// The last name of record r (1-based): 30 characters, unique.
inline std::string NameOf(int r) {
  static const char* kStems[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN",     "JONES",
                                 "GARCIA", "MILLER",  "DAVIS",    "RODRIGUEZ", "MARTINEZ"};
  std::uint32_t h = static_cast<std::uint32_t>(r) * 2654435761u;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s-%08u-%07d", kStems[h % 10], h, r);
  std::string s(buf);
  s.resize(30, ' ');
  return s;
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %d %s\n", what.c_str(), ErrorCode(), ErrorMsg().c_str());
  std::exit(1);
}

// Requires the expression and index modules started.
inline void BuildOnce() {
  const std::string dir = Dir();
  if (std::filesystem::exists(dir + "/done")) return;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SetErrorCode(0);
  TDbfHandle h;
  const TFieldDesc fields[] = {{"LAST", 'C', 30, 0}, {"AMOUNT", 'N', 10, 2}};
  CreateDbf(h, dir + "/checks.DBF", fields);
  if (ErrorCode() != 0) Fail("create");
  for (const auto& [name, letter, length, expr] :
       {std::tuple{"last.ndx", 'C', 30, "LAST"}, std::tuple{"amount.ndx", 'N', 8, "AMOUNT"}}) {
    std::unique_ptr<NdxFile> f;
    if (!NdxFile::Create(platform::Env::Default(), dir + "/" + name,
                         NewNdxHeader(letter, length, false, expr), 0, "checks.DBF", &f)
             .ok()) {
      Fail("index");
    }
    f->Close();
  }
  USE(dir + "/checks exclusive");
  SetIndexTo(dir + "/last", 1);
  SetIndexTo(dir + "/amount", 2);
  if (ErrorCode() != 0) Fail("open");
  for (int r = 1; r <= BenchRecords(); ++r) {
    ClearRecord();
    PutTextSlot(FieldAddress(1), NameOf(r));
    PutRealSlot(FieldAddress(2), (r % 100000) / 100.0);
    Append();
    if (ErrorCode() != 0) Fail("append");
  }
  CloseAllWorkAreas();
  std::FILE* done = std::fopen((dir + "/done").c_str(), "w");
  std::fclose(done);
}

}  // namespace payquill::bench
