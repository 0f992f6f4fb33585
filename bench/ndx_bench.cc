// Index search and maintenance against SQLite's B-tree, on one million check records
// ($PAYQUILL_BENCH_RECORDS for quick runs).
//
//   BM_NdxFind/shared:0|1    100,000 random Finds by a 30-character last name, each reading
//                            the record it lands on (finds per second)
//   BM_NdxRewrite/shared:0|1 10,000 random rewrites of an indexed numeric field with
//                            GO / RLock / Replace / UnlockRec (rewrites per second); every
//                            rewrite stores an amount other than the one the record holds,
//                            so every one moves an index entry
//   BM_SqliteFind, BM_SqliteRewrite the same lookups and updates through SQLite's own B-tree,
//                            each run in one transaction
//   BM_PlainFind, BM_PlainRewrite the floor: a binary search of the names sorted in memory and
//                            one read of the record; one write of the amount in place
// The shared runs open the table shared while a second program holds it and its indexes
// open: the semaphore brackets every Find and rewrite, and cached nodes serve only inside a
// bracket after the change counter was checked. The data is built once into
// $TMPDIR/payquill_ndx_bench_<count> (a few minutes the first time); the rewrites work on a
// fresh copy of it each repetition, so every repetition starts from the same state. Each
// benchmark checks its results, so a fast wrong answer cannot pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "check_records.h"
#include "engine/dbf_create.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_module.h"
#include "index/ndx_file.h"

using namespace payquill;
using namespace payquill::bench;

namespace {

constexpr int kFinds = 100000;
constexpr int kRewrites = 10000;

std::string WorkDir() { return Dir() + "/work"; }

// A fresh copy of the built table and its indexes in WorkDir().
void CopyToWork() {
  namespace fs = std::filesystem;
  fs::create_directories(WorkDir());
  for (const char* name : {"checks.DBF", "last.ndx", "amount.ndx", "checks.sqlite"}) {
    if (!fs::exists(Dir() + "/" + name)) continue;
    fs::copy_file(Dir() + "/" + name, WorkDir() + "/" + name, fs::copy_options::overwrite_existing);
  }
}

bool OpenTable(const std::string& dir, bool shared) {
  SetErrorCode(0);
  USE(dir + (shared ? "/checks" : "/checks exclusive"));
  SetIndexTo(dir + "/last", 1);
  SetIndexTo(dir + "/amount", 2);
  Set_Order_To(1);
  return ErrorCode() == 0;
}

// With `shared`, a second program holding the table and its indexes open.
std::unique_ptr<SecondProgram> OtherProgram(const std::string& dir, bool shared) {
  if (!shared) return nullptr;
  auto other = std::make_unique<SecondProgram>([dir] { return OpenTable(dir, true); });
  if (!other->ok()) Fail("second program");
  return other;
}

void BM_NdxFind(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const auto other = OtherProgram(Dir(), shared);
  if (!OpenTable(Dir(), shared)) Fail("open");
  for (auto _ : state) {
    std::mt19937 rng(1);
    for (int i = 0; i < kFinds; ++i) {
      const int r = 1 + static_cast<int>(rng() % BenchRecords());
      const std::string name = NameOf(r);
      Find(name);
      if (!Found() || RecNo() != r || GetTextSlot(FieldAddress(1)) != name) Fail("find");
    }
  }
  state.counters["finds_per_second"] = benchmark::Counter(
      static_cast<double>(kFinds) * state.iterations(), benchmark::Counter::kIsRate);
  CloseAllWorkAreas();
}

void BM_NdxRewrite(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  CopyToWork();
  const auto other = OtherProgram(WorkDir(), shared);
  if (!OpenTable(WorkDir(), shared)) Fail("open");
  std::map<int, double> written;
  for (auto _ : state) {
    std::mt19937 rng(2);
    for (int i = 0; i < kRewrites; ++i) {
      const int r = 1 + static_cast<int>(rng() % BenchRecords());
      GO(r);
      if (!RLock()) Fail("rlock");
      double amount = static_cast<double>(rng() % 1000000) / 100.0;
      if (std::abs(amount - GetRealSlot(FieldAddress(2))) < 0.005) amount += 0.01;
      PutRealSlot(FieldAddress(2), amount);
      Replace();
      if (ErrorCode() != 0) Fail("replace");
      UnlockRec(r);
      written[r] = amount;
    }
  }
  for (const auto& [r, amount] : written) {
    GO(r);
    if (ErrorCode() != 0 || std::abs(GetRealSlot(FieldAddress(2)) - amount) > 0.001)
      Fail("rewrite result");
  }
  state.counters["rewrites_per_second"] = benchmark::Counter(
      static_cast<double>(kRewrites) * state.iterations(), benchmark::Counter::kIsRate);
  CloseAllWorkAreas();
}

sqlite3* OpenSqlite(const std::string& dir = Dir()) {
  const std::string path = dir + "/checks.sqlite";
  const bool fresh = !std::filesystem::exists(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
  if (fresh) {
    sqlite3_exec(db,
                 "CREATE TABLE checks(last TEXT, amount REAL);"
                 "CREATE INDEX checks_last ON checks(last);"
                 "CREATE INDEX checks_amount ON checks(amount);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO checks(rowid, last, amount) VALUES(?,?,?)", -1, &ins,
                       nullptr);
    for (int r = 1; r <= BenchRecords(); ++r) {
      const std::string name = NameOf(r);
      sqlite3_bind_int(ins, 1, r);
      sqlite3_bind_text(ins, 2, name.c_str(), 30, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 3, (r % 100000) / 100.0);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  return db;
}

void BM_SqliteFind(benchmark::State& state) {
  sqlite3* db = OpenSqlite();
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, last, amount FROM checks WHERE last = ?", -1, &q, nullptr);
  for (auto _ : state) {
    std::mt19937 rng(1);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 0; i < kFinds; ++i) {
      const int r = 1 + static_cast<int>(rng() % BenchRecords());
      const std::string name = NameOf(r);
      sqlite3_bind_text(q, 1, name.c_str(), 30, SQLITE_TRANSIENT);
      if (sqlite3_step(q) != SQLITE_ROW || sqlite3_column_int(q, 0) != r) std::exit(1);
      sqlite3_reset(q);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  state.counters["finds_per_second"] = benchmark::Counter(
      static_cast<double>(kFinds) * state.iterations(), benchmark::Counter::kIsRate);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void BM_SqliteRewrite(benchmark::State& state) {
  sqlite3_close(OpenSqlite());  // built once
  CopyToWork();
  sqlite3* db = OpenSqlite(WorkDir());
  sqlite3_stmt* u = nullptr;
  sqlite3_prepare_v2(db, "UPDATE checks SET amount = ? WHERE rowid = ?", -1, &u, nullptr);
  for (auto _ : state) {
    std::mt19937 rng(2);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRewrites; ++i) {
      const int r = 1 + static_cast<int>(rng() % BenchRecords());
      sqlite3_bind_double(u, 1, static_cast<double>(rng() % 1000000) / 100.0);
      sqlite3_bind_int(u, 2, r);
      if (sqlite3_step(u) != SQLITE_DONE || sqlite3_changes(db) != 1) std::exit(1);
      sqlite3_reset(u);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  }
  state.counters["rewrites_per_second"] = benchmark::Counter(
      static_cast<double>(kRewrites) * state.iterations(), benchmark::Counter::kIsRate);
  sqlite3_finalize(u);
  sqlite3_close(db);
}

// The record layout of the built table, read from its header.
struct Layout {
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
};
Layout ReadLayout(int fd) {
  std::uint8_t head[12];
  if (::pread(fd, head, sizeof head, 0) != sizeof head) Fail("plain header");
  return {static_cast<std::uint16_t>(head[8] | head[9] << 8),
          static_cast<std::uint16_t>(head[10] | head[11] << 8)};
}

void BM_PlainFind(benchmark::State& state) {
  std::vector<std::pair<std::string, int>> names;
  names.reserve(static_cast<std::size_t>(BenchRecords()));
  for (int r = 1; r <= BenchRecords(); ++r) names.emplace_back(NameOf(r), r);
  std::sort(names.begin(), names.end());
  const int fd = ::open((Dir() + "/checks.DBF").c_str(), O_RDONLY);
  const Layout layout = ReadLayout(fd);
  std::vector<char> record(layout.recordLength);
  for (auto _ : state) {
    std::mt19937 rng(1);
    for (int i = 0; i < kFinds; ++i) {
      const int r = 1 + static_cast<int>(rng() % BenchRecords());
      const std::string name = NameOf(r);
      const auto it = std::lower_bound(names.begin(), names.end(), std::pair{name, 0});
      if (it == names.end() || it->first != name) Fail("plain find");
      const auto at = layout.headerLength + std::uint64_t(it->second - 1) * layout.recordLength;
      if (::pread(fd, record.data(), record.size(), static_cast<off_t>(at)) !=
              static_cast<ssize_t>(record.size()) ||
          std::string(record.data() + 1, 30) != name) {
        Fail("plain read");
      }
    }
  }
  ::close(fd);
  state.counters["finds_per_second"] = benchmark::Counter(
      static_cast<double>(kFinds) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PlainRewrite(benchmark::State& state) {
  CopyToWork();
  const int fd = ::open((WorkDir() + "/checks.DBF").c_str(), O_RDWR);
  const Layout layout = ReadLayout(fd);
  for (auto _ : state) {
    std::mt19937 rng(2);
    for (int i = 0; i < kRewrites; ++i) {
      const int r = 1 + static_cast<int>(rng() % BenchRecords());
      char text[16];
      std::snprintf(text, sizeof text, "%10.2f", static_cast<double>(rng() % 1000000) / 100.0);
      const auto at = layout.headerLength + std::uint64_t(r - 1) * layout.recordLength + 31;
      if (::pwrite(fd, text, 10, static_cast<off_t>(at)) != 10) Fail("plain write");
    }
  }
  ::close(fd);
  state.counters["rewrites_per_second"] = benchmark::Counter(
      static_cast<double>(kRewrites) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_NdxFind)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("shared")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NdxRewrite)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("shared")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFind)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteRewrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFind)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRewrite)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  SetReportImmediately(false);
  expr::StartExprModule();
  IndexInit();
  BuildOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
