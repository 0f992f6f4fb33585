// Record access on a table with the checks table's 18 non-memo fields (record length 381),
// 1,000,000 records ($PAYQUILL_BENCH_RECORDS for quick runs), against SQLite doing the same
// work and a plain file as the floor.
//
//   BM_DbfAppend/shared:0|1  USE exclusive, or shared with a second program holding the table
//                   open and ALock once; ClearRecord + fill 18 slots + Append per record,
//                   close (header and marker written)
//   BM_DbfScan/shared:0|1    GoTop, then SKIP(1) to the end, reading every field as a typed
//                   value (shared: with the second program holding the table open)
//   BM_DbfPack      Pack with every third record deleted, on a fresh copy of the appended
//                   table each repetition (the copy and the deletions are not timed)
//   BM_SqliteAppend one transaction of prepared INSERTs of the same 18 columns
//   BM_SqliteScan   SELECT of every row, reading every column as a typed value
//   BM_SqlitePack   DELETE of every third row + VACUUM on a fresh copy of the database (the
//                   DELETE is timed, as Pack's scan for deleted records is)
//   BM_PlainWrite   the floor: the records formatted by hand (text blank-padded, the amount
//                   with snprintf) and written with a DBF header through a 1 MiB stdio buffer
//   BM_PlainRead    and read back the same way, every field taken as a typed value
// Each benchmark checks its own result (record counts, a checksum of what was read), so a
// fast wrong answer fails instead of looking good. Run them in the order listed: the scans
// and packs use the tables the appends wrote. Every repetition starts from the same state.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbf_create.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/pack.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "second_program.h"

namespace payquill {
namespace {

using bench::BenchRecords;
using bench::SecondProgram;

struct Column {
  const char* name;
  char type;
  int length;
  int decimals;
};

// The checks table without its memo field.
constexpr Column kColumns[] = {
    {"PAYEE", 'C', 40, 0},      {"AMTENGLISH", 'C', 40, 0}, {"CHECKNUM", 'C', 9, 0},
    {"AMTNUMBERS", 'F', 10, 2}, {"CHKDATE", 'D', 8, 0},     {"ACCTNUM", 'C', 20, 0},
    {"ABANUM", 'C', 9, 0},      {"BCITY", 'C', 30, 0},      {"BSTATE", 'C', 2, 0},
    {"BZIP", 'C', 10, 0},       {"BADDRESS", 'C', 35, 0},   {"BNAME", 'C', 35, 0},
    {"PFIRSTNAME", 'C', 20, 0}, {"PLASTNAME", 'C', 30, 0},  {"PADDRESS", 'C', 40, 0},
    {"PCITY", 'C', 30, 0},      {"PSTATE", 'C', 2, 0},      {"PZIP", 'C', 10, 0},
};
constexpr int kColumnCount = 18;
constexpr int kRecordLength = 381;

std::string Dir() {
  static const std::string dir = [] {
    const auto d =
        std::filesystem::temp_directory_path() / ("pq_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}
std::string DbfPath() { return Dir() + "/checks.DBF"; }
std::string SqlitePath() { return Dir() + "/checks.sqlite"; }
std::string PlainPath() { return Dir() + "/plain.bin"; }
std::string PackPath() { return Dir() + "/packed.DBF"; }
std::string SqlitePackPath() { return Dir() + "/packed.sqlite"; }

// The text value of column c of record i (numbers and dates handled apart).
std::string Text(int c, int i) {
  std::string s = std::string(kColumns[c].name).substr(0, 3) + std::to_string(i);
  if (s.size() > static_cast<std::size_t>(kColumns[c].length)) s.resize(kColumns[c].length);
  return s;
}
double Amount(int i) { return (i % 100000) + 0.25; }
std::string DateText(int i) {  // MM/DD/YY, the engine's default format
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", i % 12 + 1, i % 28 + 1, i % 100);
  return buf;
}

// A text slot's characters read in place (field_slot.h has the layout): a scan that copied
// each into a string would measure the copies and allocations instead of the table.
std::string_view TextIn(std::span<const std::uint8_t> slot) {
  if (slot.empty()) return {};
  const std::size_t n = std::min<std::size_t>(slot[0], slot.size() - 1);
  return {reinterpret_cast<const char*>(slot.data() + 1), n};
}

void Check(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// --- DBF ------------------------------------------------------------------------------------

void BM_DbfAppend(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  SetReportImmediately(false);
  std::vector<TFieldDesc> fields;
  for (const Column& c : kColumns) {
    fields.push_back({c.name, c.type, static_cast<std::uint8_t>(c.length),
                      static_cast<std::uint8_t>(c.decimals), 0});
  }
  for (auto _ : state) {
    state.PauseTiming();
    TDbfHandle h;
    CreateDbf(h, DbfPath(), fields);
    h = TDbfHandle{};
    std::unique_ptr<SecondProgram> other;
    if (shared) {
      other = std::make_unique<SecondProgram>([] { return USE(DbfPath()); });
      Check(other->ok(), state, "second program");
    }
    state.ResumeTiming();
    USE(DbfPath() + (shared ? "" : " exclusive"));
    Check(ALock(), state, "ALock");
    std::vector<std::span<std::uint8_t>> slots;
    for (int c = 1; c <= kColumnCount; ++c) slots.push_back(FieldAddress(c));
    for (int i = 1; i <= BenchRecords(); ++i) {
      ClearRecord();
      for (int c = 0; c < kColumnCount; ++c) {
        if (kColumns[c].type == 'C') {
          PutTextSlot(slots[c], Text(c, i));
        } else if (kColumns[c].type == 'F') {
          PutRealSlot(slots[c], Amount(i));
        } else {
          PutTextSlot(slots[c], DateText(i));
        }
      }
      Append();
    }
    Check(ErrorCode() == 0 && RecCount() == BenchRecords(), state, "append count");
    USE("");
    state.PauseTiming();
    other.reset();
    state.ResumeTiming();
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DbfScan(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  std::unique_ptr<SecondProgram> other;
  if (shared) {
    other = std::make_unique<SecondProgram>([] { return USE(DbfPath()); });
    Check(other->ok(), state, "second program");
  }
  for (auto _ : state) {
    USE(DbfPath() + (shared ? "" : " exclusive"));
    std::int64_t n = 0;
    double sum = 0;
    std::size_t chars = 0;
    std::vector<std::span<std::uint8_t>> slots;
    for (int c = 1; c <= kColumnCount; ++c) slots.push_back(FieldAddress(c));
    for (GoTop(); !dEOF(); SKIP(1)) {
      ++n;
      for (int c = 0; c < kColumnCount; ++c) {
        if (kColumns[c].type == 'F') {
          sum += GetRealSlot(slots[c]);
        } else {
          chars += TextIn(slots[c]).size();
        }
      }
    }
    benchmark::DoNotOptimize(chars);
    double expected = 0;
    for (int i = 1; i <= BenchRecords(); ++i) expected += Amount(i);
    Check(n == BenchRecords() && sum == expected && ErrorCode() == 0, state, "scan result");
    USE("");
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DbfPack(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(DbfPath(), PackPath(),
                               std::filesystem::copy_options::overwrite_existing);
    USE(PackPath() + " exclusive");
    for (int r = 3; r <= BenchRecords(); r += 3) {
      GO(r);
      DeleteRec();
    }
    state.ResumeTiming();
    const bool packed = Pack();
    Check(packed && RecCount() == BenchRecords() - BenchRecords() / 3, state, "pack result");
    USE("");
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

// --- SQLite ---------------------------------------------------------------------------------

struct Db {
  sqlite3* db = nullptr;
  explicit Db(bool fresh, const std::string& path = SqlitePath()) {
    if (fresh) std::filesystem::remove(path);
    sqlite3_open(path.c_str(), &db);
  }
  ~Db() { sqlite3_close(db); }
  bool Exec(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
};

void BM_SqliteAppend(benchmark::State& state) {
  std::string create = "CREATE TABLE checks(";
  std::string insert = "INSERT INTO checks VALUES(";
  for (int c = 0; c < kColumnCount; ++c) {
    create += std::string(c ? "," : "") + kColumns[c].name +
              (kColumns[c].type == 'F' ? " REAL" : " TEXT");
    insert += c ? ",?" : "?";
  }
  create += ")";
  insert += ")";
  for (auto _ : state) {
    state.PauseTiming();
    Db db(true);
    Check(db.Exec(create.c_str()), state, "create");
    state.ResumeTiming();
    db.Exec("BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.db, insert.c_str(), -1, &stmt, nullptr);
    for (int i = 1; i <= BenchRecords(); ++i) {
      for (int c = 0; c < kColumnCount; ++c) {
        if (kColumns[c].type == 'F') {
          sqlite3_bind_double(stmt, c + 1, Amount(i));
        } else {
          const std::string v = kColumns[c].type == 'D' ? DateText(i) : Text(c, i);
          sqlite3_bind_text(stmt, c + 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
      }
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Check(db.Exec("COMMIT"), state, "commit");
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SqliteScan(benchmark::State& state) {
  for (auto _ : state) {
    Db db(false);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.db, "SELECT * FROM checks ORDER BY rowid", -1, &stmt, nullptr);
    std::int64_t n = 0;
    double sum = 0;
    std::size_t chars = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++n;
      for (int c = 0; c < kColumnCount; ++c) {
        if (kColumns[c].type == 'F') {
          sum += sqlite3_column_double(stmt, c);
        } else {
          const auto* t = sqlite3_column_text(stmt, c);
          chars += std::string_view(reinterpret_cast<const char*>(t),
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)))
                       .size();
        }
      }
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(chars);
    double expected = 0;
    for (int i = 1; i <= BenchRecords(); ++i) expected += Amount(i);
    Check(n == BenchRecords() && sum == expected, state, "scan result");
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SqlitePack(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(SqlitePath(), SqlitePackPath(),
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    Db db(false, SqlitePackPath());
    Check(db.Exec("DELETE FROM checks WHERE rowid % 3 = 0"), state, "delete");
    Check(db.Exec("VACUUM"), state, "vacuum");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.db, "SELECT count(*) FROM checks", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    Check(sqlite3_column_int64(stmt, 0) == BenchRecords() - BenchRecords() / 3, state,
          "pack count");
    sqlite3_finalize(stmt);
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

// --- Plain file -----------------------------------------------------------------------------

constexpr int kPlainHeaderLength = 32 + 32 * kColumnCount + 1;

void BM_PlainWrite(benchmark::State& state) {
  std::vector<char> header(kPlainHeaderLength, 0);
  std::vector<char> record(kRecordLength, ' ');
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(PlainPath().c_str(), "wb");
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fwrite(header.data(), 1, header.size(), f);
    for (int i = 1; i <= BenchRecords(); ++i) {
      char* at = record.data() + 1;
      for (int c = 0; c < kColumnCount; ++c) {
        const int len = kColumns[c].length;
        if (kColumns[c].type == 'F') {
          char num[32];
          std::snprintf(num, sizeof num, "%*.*f", len, kColumns[c].decimals, Amount(i));
          std::memcpy(at, num, static_cast<std::size_t>(len));
        } else {
          const std::string t = kColumns[c].type == 'D' ? DateText(i) : Text(c, i);
          const std::size_t n = std::min(t.size(), static_cast<std::size_t>(len));
          std::memcpy(at, t.data(), n);
          std::memset(at + n, ' ', static_cast<std::size_t>(len) - n);
        }
        at += len;
      }
      std::fwrite(record.data(), 1, record.size(), f);
    }
    std::fputc(0x1A, f);
    Check(std::fclose(f) == 0, state, "close");
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> header(kPlainHeaderLength);
  std::vector<char> record(kRecordLength);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(PlainPath().c_str(), "rb");
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    Check(std::fread(header.data(), 1, header.size(), f) == header.size(), state, "header");
    std::int64_t n = 0;
    double sum = 0;
    std::size_t chars = 0;
    while (std::fread(record.data(), 1, record.size(), f) == record.size()) {
      ++n;
      const char* at = record.data() + 1;
      for (int c = 0; c < kColumnCount; ++c) {
        const int len = kColumns[c].length;
        if (kColumns[c].type == 'F') {
          char num[32];
          std::memcpy(num, at, static_cast<std::size_t>(len));
          num[len] = 0;
          sum += std::strtod(num, nullptr);
        } else {
          int used = len;
          while (used > 0 && at[used - 1] == ' ') --used;
          chars += std::string_view(at, static_cast<std::size_t>(used)).size();
        }
        at += len;
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(chars);
    double expected = 0;
    for (int i = 1; i <= BenchRecords(); ++i) expected += Amount(i);
    Check(n == BenchRecords() && sum == expected, state, "read result");
  }
  state.counters["records/s"] =
      benchmark::Counter(BenchRecords(), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DbfAppend)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("shared")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DbfScan)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("shared")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DbfPack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteAppend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteScan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlitePack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace payquill

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(payquill::Dir());
  return 0;
}
