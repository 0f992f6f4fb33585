// Index builds against SQLite's CREATE INDEX, on the one million check records of
// check_records.h (copied into $TMPDIR/payquill_build_bench first, so that the other
// benchmarks' rewrites cannot change the data under a run).
//
//   BM_MakeIndex/name         MakeIndex on the 30-character last name
//   BM_MakeIndex/amount       MakeIndex on the numeric amount
//   BM_MakeIndexLarge/copies:4  MakeIndex on the last name of four copies of the records
//                             (4,000,000), to show that memory does not grow with the table
//   BM_SqliteCreateIndex/...  CREATE INDEX on the same values in an SQLite table without
//                             indexes (synchronous=OFF, as the index build does not flush)
//
// Counters: peak_rss_MB is the process's peak resident memory during the operation (the
// kernel's high-water mark, reset just before it); rss_growth_MB is that peak less the
// resident memory before the operation, i.e. what the operation itself needed at most.
// Each benchmark checks what it built, so a fast wrong answer cannot pass.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "check_records.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/navigation.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_build.h"
#include "index/index_module.h"
#include "index/ndx_file.h"
#include "index/tree_check.h"

using namespace payquill;
using namespace payquill::bench;

namespace {

std::string BuildDir() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/payquill_build_bench";
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
long StatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Resident memory now, in KiB (from /proc/self/statm).
long ResidentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0;
  long resident = 0;
  in >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Measures the peak resident memory of what runs between Start and Stop: the kernel's
// high-water mark (reset at Start), and, since the kernel may update that mark late, a
// sampler thread that reads the resident size every millisecond. The larger one counts.
class PeakMemory {
 public:
  void Start() {
    std::ofstream("/proc/self/clear_refs") << "5";  // peak := current
    before_ = ResidentKiB();
    sampled_ = before_;
    stop_ = false;
    sampler_ = std::thread([this] {
      while (!stop_) {
        sampled_ = std::max(sampled_.load(), ResidentKiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void Stop(benchmark::State& state) {
    stop_ = true;
    sampler_.join();
    const long peak = std::max(sampled_.load(), StatusKiB("VmHWM"));
    // The largest over the iterations: later ones reuse memory the first one left with
    // the allocator.
    maxPeak_ = std::max(maxPeak_, peak);
    maxGrowth_ = std::max(maxGrowth_, peak - before_);
    state.counters["peak_rss_MB"] = maxPeak_ / 1024.0;
    state.counters["rss_growth_MB"] = maxGrowth_ / 1024.0;
  }

 private:
  long before_ = 0;
  long maxPeak_ = 0;
  long maxGrowth_ = 0;
  std::atomic<long> sampled_{0};
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

void CopyTable() {
  static bool copied = false;
  if (copied) return;
  std::filesystem::remove_all(BuildDir());
  std::filesystem::create_directories(BuildDir());
  std::filesystem::copy_file(Dir() + "/checks.DBF", BuildDir() + "/checks.DBF");
  copied = true;
}

void BM_MakeIndex(benchmark::State& state) {
  const bool name = state.range(0) == 0;
  CopyTable();
  SetErrorCode(0);
  USE(BuildDir() + "/checks exclusive");
  if (ErrorCode() != 0) Fail("use");
  const std::string index = BuildDir() + (name ? "/last.ndx" : "/amount.ndx");
  PeakMemory memory;
  for (auto _ : state) {
    memory.Start();
    MakeIndex(name ? "LAST" : "AMOUNT", index);
    memory.Stop(state);
    if (ErrorCode() != 0) Fail("MakeIndex");
  }
  std::unique_ptr<NdxFile> f;
  if (!NdxFile::Open(platform::Env::Default(), index, {}, &f).ok()) Fail("open built index");
  const TreeCheckResult check = CheckTree(*f, BenchRecords());
  if (!check.ok() || check.keys != static_cast<std::uint64_t>(BenchRecords())) {
    Fail("built index: " + (check.ok() ? std::string("key count") : check.problems.front()));
  }
  f->Close();
  CloseAllWorkAreas();
}

// A table of `copies` times the check records, written byte by byte from the copy:
// the same header with the record count patched, the records again and again, the marker.
std::string RepeatedTable(int copies) {
  const std::string path = BuildDir() + "/checks" + std::to_string(copies) + ".DBF";
  if (std::filesystem::exists(path)) return path;
  std::ifstream in(BuildDir() + "/checks.DBF", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t headerLength =
      static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const std::size_t recordLength =
      static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  const std::string records = bytes.substr(headerLength, recordLength * BenchRecords());
  std::string header = bytes.substr(0, headerLength);
  const std::uint32_t count = static_cast<std::uint32_t>(BenchRecords()) * copies;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  std::ofstream out(path, std::ios::binary);
  out << header;
  for (int i = 0; i < copies; ++i) out << records;
  out << '\x1a';
  return path;
}

// Peak memory does not grow with the table: the same build on four times the records.
void BM_MakeIndexLarge(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  CopyTable();
  const std::string table = RepeatedTable(copies);
  SetErrorCode(0);
  USE(table + " exclusive");
  if (ErrorCode() != 0) Fail("use");
  const std::string index = BuildDir() + "/large.ndx";
  PeakMemory memory;
  for (auto _ : state) {
    memory.Start();
    MakeIndex("LAST", index);
    memory.Stop(state);
    if (ErrorCode() != 0) Fail("MakeIndex");
  }
  std::unique_ptr<NdxFile> f;
  if (!NdxFile::Open(platform::Env::Default(), index, {}, &f).ok()) Fail("open built index");
  const auto records = static_cast<std::uint32_t>(BenchRecords()) * copies;
  const TreeCheckResult check = CheckTree(*f, records);
  if (!check.ok() || check.keys != records) Fail("large index");
  f->Close();
  CloseAllWorkAreas();
}

// An SQLite table of the same records, without indexes.
sqlite3* OpenSqliteCopy() {
  const std::string path = BuildDir() + "/build.sqlite";
  const bool fresh = !std::filesystem::exists(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("sqlite open");
  sqlite3_exec(db, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  if (!fresh) return db;
  sqlite3_exec(db, "CREATE TABLE checks(last TEXT, amount REAL); BEGIN;", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO checks(rowid, last, amount) VALUES(?,?,?)", -1, &ins,
                     nullptr);
  SetErrorCode(0);
  USE(BuildDir() + "/checks exclusive");
  for (int r = 1; r <= BenchRecords(); ++r) {
    GO(r);
    if (ErrorCode() != 0) Fail("read");
    std::string last = GetTextSlot(FieldAddress(1));
    last.resize(30, ' ');
    sqlite3_bind_int(ins, 1, r);
    sqlite3_bind_text(ins, 2, last.c_str(), 30, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 3, GetRealSlot(FieldAddress(2)));
    if (sqlite3_step(ins) != SQLITE_DONE) Fail("sqlite insert");
    sqlite3_reset(ins);
  }
  CloseAllWorkAreas();
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  return db;
}

void BM_SqliteCreateIndex(benchmark::State& state) {
  const bool name = state.range(0) == 0;
  CopyTable();
  sqlite3* db = OpenSqliteCopy();
  const char* create =
      name ? "CREATE INDEX ix ON checks(last);" : "CREATE INDEX ix ON checks(amount);";
  PeakMemory memory;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3_exec(db, "DROP INDEX IF EXISTS ix;", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    memory.Start();
    if (sqlite3_exec(db, create, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("create index");
    memory.Stop(state);
  }
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM checks INDEXED BY ix", -1, &q, nullptr);
  if (sqlite3_step(q) != SQLITE_ROW || sqlite3_column_int(q, 0) != BenchRecords())
    Fail("sqlite count");
  sqlite3_finalize(q);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_MakeIndex)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("amount")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MakeIndexLarge)
    ->Arg(4)
    ->ArgName("copies")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqliteCreateIndex)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("amount")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  SetReportImmediately(false);
  expr::StartExprModule();
  IndexInit();
  BuildOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
