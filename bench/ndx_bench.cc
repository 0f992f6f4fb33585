// Index search and maintenance against SQLite's B-tree, on one million check records.
//
//   BM_NdxFind/exclusive|shared    100,000 random Finds by a 30-character last name, each
//                                  reading the record it lands on (finds per second)
//   BM_NdxRewrite/exclusive|shared 10,000 random rewrites of an indexed numeric field with
//                                  RLock / Replace / UnlockRec (rewrites per second)
//   BM_SqliteFind, BM_SqliteRewrite the same lookups and updates through SQLite's own B-tree,
//                                  each run in one transaction
// The shared runs open the table shared: the semaphore brackets every Find and rewrite, and
// cached nodes serve only inside a bracket after the change counter was checked. The data
// is built once into $TMPDIR/payquill_ndx_bench (a few minutes the first time). Each
// benchmark checks its results, so a fast wrong answer cannot pass.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
#include "check_records.h"

using namespace payquill;
using namespace payquill::bench;

namespace {

constexpr int kFinds = 100000;
constexpr int kRewrites = 10000;

void OpenTable(bool shared) {
  SetErrorCode(0);
  USE(Dir() + (shared ? "/checks" : "/checks exclusive"));
  SetIndexTo(Dir() + "/last", 1);
  SetIndexTo(Dir() + "/amount", 2);
  Set_Order_To(1);
  if (ErrorCode() != 0) Fail("open");
}

void BM_NdxFind(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  OpenTable(shared);
  std::mt19937 rng(1);
  for (auto _ : state) {
    for (int i = 0; i < kFinds; ++i) {
      const int r = 1 + static_cast<int>(rng() % kRecords);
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
  OpenTable(shared);
  std::mt19937 rng(2);
  for (auto _ : state) {
    for (int i = 0; i < kRewrites; ++i) {
      const int r = 1 + static_cast<int>(rng() % kRecords);
      GO(r);
      if (!RLock()) Fail("rlock");
      const double amount = static_cast<double>(rng() % 1000000) / 100.0;
      PutRealSlot(FieldAddress(2), amount);
      Replace();
      if (ErrorCode() != 0) Fail("replace");
      UnlockRec(r);
    }
  }
  state.counters["rewrites_per_second"] = benchmark::Counter(
      static_cast<double>(kRewrites) * state.iterations(), benchmark::Counter::kIsRate);
  CloseAllWorkAreas();
}

sqlite3* OpenSqlite() {
  const std::string path = Dir() + "/checks.sqlite";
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
    for (int r = 1; r <= kRecords; ++r) {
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
  std::mt19937 rng(1);
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 0; i < kFinds; ++i) {
      const int r = 1 + static_cast<int>(rng() % kRecords);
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
  sqlite3* db = OpenSqlite();
  sqlite3_stmt* u = nullptr;
  sqlite3_prepare_v2(db, "UPDATE checks SET amount = ? WHERE rowid = ?", -1, &u, nullptr);
  std::mt19937 rng(2);
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRewrites; ++i) {
      const int r = 1 + static_cast<int>(rng() % kRecords);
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

int main(int argc, char** argv) {
  SetReportImmediately(false);
  expr::StartExprModule();
  IndexInit();
  BuildOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
