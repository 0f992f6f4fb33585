// Property test: random navigation and changes of the links' buffer counts keep every link's
// range around the active row and the window equal to the table's records, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "table/component_layer.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::MemoryTable;
using testing::RecordingLink;

class WindowPropertyTest : public ::testing::TestWithParam<unsigned> {};

// Checks the invariants; returns a description of the first one broken, or "".
std::string CheckInvariants(MemoryTable& table, const std::vector<RecordingLink*>& links) {
  TKsDataSet& ds = *table.DataSet();
  std::ostringstream out;
  // The window must be as large as the largest buffer count among the attached links: counts of 3,
  // 8 and 5 need 8. Starting from 1 sets the least size, which also covers a table without links.
  std::int32_t need = 1;
  for (const TKsDataLink* link : table.DataLinks()) need = std::max(need, link->BufferCount());
  if (ds.WindowSize() != need) {
    out << "window size " << ds.WindowSize() << " != largest buffer count " << need;
    return out.str();
  }
  // The count is the number of rows filled, not the room for them: a window of 8 over 5 records
  // holds 5 rows, over an empty table none.
  const std::int32_t expectedCount = std::min(ds.WindowSize(), table.Count());
  if (ds.WindowCount() != expectedCount) {
    out << "window count " << ds.WindowCount() << " != " << expectedCount;
    return out.str();
  }
  if (table.Count() == 0) return {};
  if (ds.ActiveRecord() < 0 || ds.ActiveRecord() >= ds.WindowCount()) {
    out << "active record " << ds.ActiveRecord() << " outside window of " << ds.WindowCount();
    return out.str();
  }
  // Consecutive records in table order.
  const std::int32_t firstId = MemoryTable::IdOfBuffer(ds, ds.Buffers(0));
  // Which record comes first is left open; only the step from row to row is fixed. If row 0 shows
  // record 7, row 2 must show 9 and carry the bookmark 9.
  for (std::int32_t i = 0; i < ds.WindowCount(); ++i) {
    const std::int32_t id = MemoryTable::IdOfBuffer(ds, ds.Buffers(i));
    if (id != firstId + i || ds.BookmarkOf(ds.Buffers(i)) != id ||
        ds.PositionFlagOf(ds.Buffers(i)) != 0) {
      out << "row " << i << " holds record " << id << ", expected " << firstId + i;
      return out.str();
    }
  }
  // CurrentRecord, when known, is the row whose record the table cursor is on.
  if (ds.CurrentRecord() != -1) {
    if (ds.CurrentRecord() < 0 || ds.CurrentRecord() >= ds.WindowCount()) {
      out << "current record " << ds.CurrentRecord() << " outside the window";
      return out.str();
    }
    const std::int32_t id = MemoryTable::IdOfBuffer(ds, ds.Buffers(ds.CurrentRecord()));
    if (table.RecNo() != id) {
      out << "table cursor on " << table.RecNo() << ", current row shows " << id;
      return out.str();
    }
  }
  for (std::size_t k = 0; k < links.size(); ++k) {
    const RecordingLink& link = *links[k];
    if (!link.Active()) continue;
    // The two positions have different limits: the link's first row must be a filled row of the
    // window, while its active row is held against the link's own buffer count.
    if (link.FirstRecord() < 0 || link.FirstRecord() >= ds.WindowCount() ||
        link.ActiveRecord() < 0 || link.ActiveRecord() >= link.BufferCount()) {
      out << "link " << k << ": first " << link.FirstRecord() << ", active " << link.ActiveRecord()
          << ", buffer count " << link.BufferCount() << ", window " << ds.WindowCount()
          << ", data set active " << ds.ActiveRecord();
      return out.str();
    }
  }
  return {};
}

TEST_P(WindowPropertyTest, RangesAndWindowStayConsistent) {
  InitComponentLayer({});
  std::mt19937 random(GetParam());
  // Both limits can be drawn. The standard fixes the numbers mt19937 yields but not how a
  // distribution maps them, so a seed repeats its run only with the same standard library.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

  MemoryTable table(MemoryTable::IdName());
  table.AddRecords(pick(0, 25));
  table.OpenDataSet();
  std::vector<std::unique_ptr<RecordingLink>> owned;
  std::vector<RecordingLink*> links;
  for (int i = 0; i < 3; ++i) {
    owned.push_back(std::make_unique<RecordingLink>());
    owned.back()->SetBufferCount(pick(1, 8));
    owned.back()->SetDataSource(&table);
    links.push_back(owned.back().get());
  }
  TKsDataSet& ds = *table.DataSet();
  std::string history;
  for (int step = 0; step < 400; ++step) {
    // MoveBy and SetBufferCount have two case labels each, so each comes up twice as often as any
    // other operation.
    const int op = pick(0, 9);
    std::string what;
    switch (op) {
      case 0:
        ds.First();
        what = "First";
        break;
      case 1:
        ds.Last();
        what = "Last";
        break;
      case 2:
      case 3: {
        const int d = pick(-9, 9);
        ds.MoveBy(d);
        what = "MoveBy(" + std::to_string(d) + ")";
        break;
      }
      case 4:
        ds.Next();
        what = "Next";
        break;
      case 5:
        ds.Prior();
        what = "Prior";
        break;
      case 6:
      case 7: {
        const int k = pick(0, 2);
        // Counts go both up and down. Cutting one link from 10 to 2 beside links of 4 and 6 must
        // bring the window down to 6.
        const int n = pick(1, 10);
        links[k]->SetBufferCount(n);
        what = "link" + std::to_string(k) + ".SetBufferCount(" + std::to_string(n) + ")";
        break;
      }
      case 8:
        ds.Refresh();
        what = "Refresh";
        break;
      case 9:
        ds.SyncCursor();
        what = "SyncCursor";
        break;
    }
    // Added before the check, so that the last name in a failure message is the step that broke
    // the rule.
    history += what + " ";
    const std::string broken = CheckInvariants(table, links);
    ASSERT_EQ(broken, "") << "seed " << GetParam() << " after: " << history;
  }
}

// Range leaves out its end, so the seeds run from 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, WindowPropertyTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace payquill
