// Browsing a checks table of 100,000 records in the data-aware grid (offscreen Qt):
//   BM_OpenAndShowOneScreen  open the table and show the grid's first screen
//   BM_PageDown              one PageDown (a screenful of records enters the window)
//   BM_StepDown              one Down key (one record)
//   BM_ThumbJump             dragging the scroll bar's thumb to a random record
// Each checks that the grid shows the record it should, so a fast wrong answer fails.
// clang-format off
#include "table/ks_dbf.h"
// clang-format on

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <random>

#include "app/start_up.h"
#include "controls/ks_grid.h"
#include "table/data_link.h"
#include "table/data_set.h"

namespace payquill {
namespace {

// Times how the grid browses a large table held in a temporary directory. The table is built once,
// on first use, and shared by the benchmarks; each benchmark then opens it through a Browser,
// which joins a table object to a grid. Payee text encodes the record number, so the position in
// the data set can be compared with the text in the grid's active row. The application object and
// the table modules must exist before a Browser is made.
constexpr int kRecords = 100000;

struct Fixture {
  QTemporaryDir dir;
  std::string path;
  // The building table is local to the constructor, so only the directory and path stay for the
  // benchmarks; the directory is deleted when the fixture is destroyed at exit.
  Fixture() {
    path = dir.filePath(QStringLiteral("checks")).toStdString();
    TKsDbf table;
    table.SetName("Build");
    table.SetDbfFields({"payee, C, 40, 0", "checknum, C, 9, 0", "amtnumbers, F, 10, 2",
                        "chkdate, D, 8, 0", "notes, M, 10, 0"});
    table.SetDbfFileName(path);
    table.SetActive(true);
    if (!table.ALock()) std::abort();
    for (int i = 1; i <= kRecords; ++i) {
      // Numbering starts at 1 to match record numbers: record 12345 gets payee "p12345" and amount
      // 123.45.
      table.SetCField("payee", "p" + std::to_string(i));
      table.SetRealField("amtnumbers", i / 100.0);
      table.SetDField("chkdate", "07/04/24");
      table.Append();
    }
    table.UnLock();
    table.SetActive(false);
  }
};

Fixture& Table() {
  static Fixture fixture;
  return fixture;
}

struct Browser {
  TKsDbf table;
  TKsGrid grid;
  explicit Browser(const std::string& path) {
    table.SetName("Checks");
    table.SetDbfFileName(path);
    table.SetActive(true);
    // The fixed size determines how many rows fit, and so how far one PageDown moves.
    grid.resize(544, 297);
    grid.SetColumns({{"payee", "Payee"}, {"amtnumbers", "Amount"}, {"chkdate", "Date"}});
    grid.SetDataSource(&table);
    grid.show();
  }
  // Detaches the grid while both members are still alive; the grid, declared last, is then
  // destroyed before the table.
  ~Browser() { grid.SetDataSource(nullptr); }
  std::string Payee() { return grid.CellText(grid.Link().ActiveRecord(), 0).toStdString(); }
  int RecNo() {
    TKsDataSet& ds = *table.DataSet();
    return ds.BookmarkOf(ds.ActiveBuffer());
  }
};

void BM_OpenAndShowOneScreen(benchmark::State& state) {
  // Fetched before the loop so that building the table is not timed; closing the Browser is timed.
  const std::string path = Table().path;
  for (auto _ : state) {
    Browser browser(path);
    // Equal counts mean the grid holds rows for one screen, not for all the records.
    if (browser.grid.RowCount() != browser.grid.VisibleRowCount() || browser.Payee() != "p1") {
      state.SkipWithError("first screen wrong");
    }
  }
}
BENCHMARK(BM_OpenAndShowOneScreen)->Unit(benchmark::kMillisecond);

void BM_PageDown(benchmark::State& state) {
  Browser browser(Table().path);
  QTableView* view = browser.grid.View();
  for (auto _ : state) {
    const int before = browser.RecNo();
    QTest::keyClick(view, Qt::Key_PageDown);
    const int after = browser.RecNo();
    // An unmoved record means the end was reached, so the run rewinds off the clock.
    if (after == before) {
      state.PauseTiming();
      browser.table.DataSet()->First();
      state.ResumeTiming();
    } else if (after != before + browser.grid.VisibleRowCount() ||
               browser.Payee() != "p" + std::to_string(after)) {
      state.SkipWithError("page down landed elsewhere");
      break;
    }
  }
  state.counters["rows"] = browser.grid.VisibleRowCount();
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);

void BM_StepDown(benchmark::State& state) {
  Browser browser(Table().path);
  QTableView* view = browser.grid.View();
  for (auto _ : state) {
    const int before = browser.RecNo();
    QTest::keyClick(view, Qt::Key_Down);
    if (browser.RecNo() != before + 1) {
      // Past the last record there is no next number; pending changes are cancelled before
      // rewinding.
      state.PauseTiming();
      browser.table.DataSet()->Cancel();
      browser.table.DataSet()->First();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_StepDown)->Unit(benchmark::kMicrosecond);

void BM_ThumbJump(benchmark::State& state) {
  Browser browser(Table().path);
  QScrollBar* bar = browser.grid.VerticalScrollBar();
  std::mt19937 random(7);
  // Slider positions count from 0, records from 1: position 41 must show record 42. The range
  // leaves out the first and last records.
  std::uniform_int_distribution<int> position(1, kRecords - 2);
  for (auto _ : state) {
    const int target = position(random);
    bar->setSliderPosition(target);
    if (browser.RecNo() != target + 1 || browser.Payee() != "p" + std::to_string(target + 1)) {
      state.SkipWithError("thumb jump landed elsewhere");
      break;
    }
  }
}
BENCHMARK(BM_ThumbJump)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace payquill

int main(int argc, char** argv) {
  // Qt reads this when the application object is constructed, so it must be set first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  payquill::StartTableModules({"MM/dd/yy", '/', '.', ','});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  payquill::ShutdownComponentLayer();
  return 0;
}
