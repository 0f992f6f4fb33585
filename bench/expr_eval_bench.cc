// Expression evaluation speed and allocation.
//
//   BM_EvaluateKey      UPPER(PLASTNAME)+DTOS(CHKDATE) on checks records (an index key)
//   BM_EvaluateAmount   AMTNUMBERS*2 on the same records (a numeric field read)
//   BM_Compile          AssignExpr + FreeExpr of the key expression
//   BM_EvaluateKeyOnTable  the key expression on a real checks table opened in a work area
//                          (the engine's own field access; the record stays current)
//
// Records of the checks schema are held in memory behind the expression module's work-area
// interface, so the figures are those of the evaluator itself. Each run moves to the next of
// 1024 records before every evaluation. Counters: evaluations per second ("evals/s") and
// heap bytes allocated per evaluation after the first ("alloc_bytes/eval", goal 0). Every
// benchmark checks its result against the record so that a fast wrong answer fails.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/dbf_create.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "expr/expr_module.h"
#include "expr/work_area_access.h"

namespace {

std::atomic<std::size_t> gAllocatedBytes{0};

}  // namespace

void* operator new(std::size_t size) {
  gAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace payquill::expr {
namespace {

struct SchemaField {
  const char* name;
  char type;
  int length;
  int decimals;
};

// The checks table's fields in order (name, type, width, decimals).
constexpr SchemaField kChecksFields[] = {
    {"PAYEE", 'C', 40, 0},      {"AMTENGLISH", 'C', 40, 0}, {"CHECKNUM", 'C', 9, 0},
    {"AMTNUMBERS", 'F', 10, 2}, {"CHKDATE", 'D', 8, 0},     {"ACCTNUM", 'C', 20, 0},
    {"ABANUM", 'C', 9, 0},      {"BCITY", 'C', 30, 0},      {"BSTATE", 'C', 2, 0},
    {"BZIP", 'C', 10, 0},       {"BADDRESS", 'C', 35, 0},   {"BNAME", 'C', 35, 0},
    {"PFIRSTNAME", 'C', 20, 0}, {"PLASTNAME", 'C', 30, 0},  {"PADDRESS", 'C', 40, 0},
    {"PCITY", 'C', 30, 0},      {"PSTATE", 'C', 2, 0},      {"PZIP", 'C', 10, 0},
    {"NOTES", 'M', 10, 0},
};
constexpr int kFieldCount = sizeof(kChecksFields) / sizeof(kChecksFields[0]);
constexpr int kRecords = 1024;

class ChecksRecords final : public WorkAreaAccess {
 public:
  ChecksRecords() {
    int offset = 1;
    for (const SchemaField& f : kChecksFields) {
      offsets_.push_back(offset);
      offset += f.length;
    }
    for (int r = 0; r < kRecords; ++r) {
      std::string image(offset, ' ');
      auto put = [&](int field, const std::string& text) {
        image.replace(offsets_[field], text.size(), text);
      };
      put(13, "smith-" + std::to_string(r));
      char amount[16];
      std::snprintf(amount, sizeof amount, "%10.2f", 10.5 + r);
      put(3, amount);
      char date[16];
      std::snprintf(date, sizeof date, "2024%02d%02d", 1 + r % 12, 1 + r % 28);
      put(4, date);
      images_.push_back(image);
    }
  }
  void Go(int r) { current_ = r; }
  int current() const { return current_; }

  int CurrentArea() const override { return 1; }
  bool IsOpen(int area) const override { return area == 1; }
  std::string_view Alias(int) const override { return "CHECKS"; }
  int FieldCount(int) const override { return kFieldCount; }
  FieldInfo Field(int, int n) const override {
    const auto& f = kChecksFields[n - 1];
    return {f.name, f.type, f.length, f.decimals};
  }
  FieldBytes ReadField(int area, int n) const override {
    if (area != 1 || n < 1 || n > kFieldCount) return {};
    const int length = kChecksFields[n - 1].length;
    return {std::string_view(images_[current_]).substr(offsets_[n - 1], length), false, length};
  }
  std::int32_t RecNo(int) const override { return current_ + 1; }
  bool IsDeleted(int) const override { return images_[current_][0] == '*'; }
  void ReadMemo(int, std::int32_t, MemoLineSink&) const override {}

 private:
  std::vector<int> offsets_;
  std::vector<std::string> images_;
  int current_ = 0;
};

void Run(benchmark::State& state, const char* text, bool numeric) {
  SetReportImmediately(false);
  ChecksRecords records;
  SetWorkAreaAccess(&records);
  ExprPtr e = AssignExpr(text);
  if (!e) {
    state.SkipWithError("compile failed");
    SetWorkAreaAccess(nullptr);
    return;
  }
  Evaluate(e.get());  // the first evaluation may set things up
  int r = 0;
  const std::size_t before = gAllocatedBytes.load();
  for (auto _ : state) {
    records.Go(r);
    benchmark::DoNotOptimize(Evaluate(e.get()));
    r = (r + 1) & (kRecords - 1);
  }
  const std::size_t allocated = gAllocatedBytes.load() - before;

  // Check the last record's value.
  records.Go(7);
  const void* at = Evaluate(e.get());
  bool right;
  if (numeric) {
    right = ResultNumber(at) == (10.5 + 7) * 2;
  } else {
    right = std::string(ResultText(at)) == "SMITH-7" + std::string(23, ' ') + "20240808";
  }
  if (!right) state.SkipWithError("wrong result");
  state.counters["evals/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["alloc_bytes/eval"] =
      static_cast<double>(allocated) /
      static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  SetWorkAreaAccess(nullptr);
}

void BM_EvaluateKey(benchmark::State& state) {
  Run(state, "UPPER(PLASTNAME)+DTOS(CHKDATE)", false);
}
void BM_EvaluateAmount(benchmark::State& state) { Run(state, "AMTNUMBERS*2", true); }

void BM_Compile(benchmark::State& state) {
  SetReportImmediately(false);
  ChecksRecords records;
  SetWorkAreaAccess(&records);
  for (auto _ : state) {
    ExprPtr e = AssignExpr("UPPER(PLASTNAME)+DTOS(CHKDATE)");
    if (!e) state.SkipWithError("compile failed");
    FreeExpr(e);
  }
  SetWorkAreaAccess(nullptr);
}

void BM_EvaluateKeyOnTable(benchmark::State& state) {
  SetReportImmediately(false);
  const auto dir = std::filesystem::temp_directory_path() / "pq_expr_bench";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "checks.DBF").string();
  std::vector<TFieldDesc> fields;
  for (const SchemaField& f : kChecksFields) {
    fields.push_back({f.name, f.type, static_cast<std::uint8_t>(f.length),
                      static_cast<std::uint8_t>(f.decimals), 0});
  }
  TDbfHandle handle;
  SetErrorCode(0);
  CreateDbf(handle, path, fields);
  if (ErrorCode() != 0 || !USE(path + " exclusive")) {
    state.SkipWithError("cannot create the table");
    return;
  }
  ClearRecord();
  PutTextSlot(FieldAddress(FieldNo("PLASTNAME")), "smith-7");
  PutTextSlot(FieldAddress(FieldNo("CHKDATE")), "08/08/24");
  Append();
  ExprPtr e = AssignExpr("UPPER(PLASTNAME)+DTOS(CHKDATE)");
  if (!e) {
    state.SkipWithError("compile failed");
    return;
  }
  Evaluate(e.get());
  const std::size_t before = gAllocatedBytes.load();
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(e.get()));
  const std::size_t allocated = gAllocatedBytes.load() - before;
  if (std::string(ResultText(Evaluate(e.get()))) != "SMITH-7" + std::string(23, ' ') + "20240808") {
    state.SkipWithError("wrong result");
  }
  state.counters["evals/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["alloc_bytes/eval"] =
      static_cast<double>(allocated) /
      static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  FreeExpr(e);
  CloseDatabases();
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_EvaluateKey);
BENCHMARK(BM_EvaluateKeyOnTable);
BENCHMARK(BM_EvaluateAmount);
BENCHMARK(BM_Compile);

}  // namespace
}  // namespace payquill::expr

BENCHMARK_MAIN();
