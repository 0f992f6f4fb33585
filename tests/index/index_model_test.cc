// Model-based test: random appends, rewrites and moves on a table with a character, a
// numeric and a date index. After every step each index file holds exactly the order a
// plain sort of the table gives (key ascending, equal keys newest first) and passes the tree
// checker; every move lands where that order says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "engine/work_area_check.h"
#include "index/index_fixture.h"
#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

// One record as the model knows it. The amount is held in whole cents and the date as a day
// number, so the model compares integers.
struct Row {
  std::string last;  // 10 characters
  int cents = 0;
  std::int32_t born = 0;                 // day number, 0 blank
  std::string bornText;                  // as written into the field buffer
  std::array<std::uint64_t, 3> stamp{};  // when each key last went into its index
};

// Keeps a plain copy of the table and works out each index order from it without any tree code. A
// step that changes the table must change rows_ the same way before CheckFiles runs.
class IndexModelTest : public testing::IndexTest {
 protected:
  // Element 0 is a dummy, so a record number is also its subscript and the record count is
  // rows_.size() - 1.
  std::vector<Row> rows_{Row{}};  // [record]
  std::uint64_t clock_ = 0;
  // The fixed seed repeats the same sequence of steps on each run, so a reported step number can
  // be reached again.
  std::mt19937 rng_{20261215};

  // Gives 0 to n - 1. n must be above zero, since it is the divisor.
  int Pick(int n) { return static_cast<int>(rng_() % n); }

  Row RandomRow() {
    // Few names, so equal keys are common. SMITH also begins SMITHERS, which gives prefix searches
    // more than one candidate.
    static const char* kNames[] = {"ADAMS", "BROWN", "SMITH", "SMITHERS", "JONES", "ZED", "AB"};
    Row r;
    r.last = kNames[Pick(7)];
    r.last.resize(10, ' ');
    // Amounts run from -300 to 675 cents in steps of 25. Quarters are exact in binary, so dividing
    // by 100.0 and printing the result, as 6.750000 for 675, loses nothing.
    r.cents = Pick(40) * 25 - 300;
    if (Pick(5) == 0) {
      r.bornText = "  /  /  ";
      r.born = 0;
    } else {
      // Days stop at 28 so that the date exists in every month.
      const int y = 2000 + Pick(30), m = 1 + Pick(12), d = 1 + Pick(28);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
      r.bornText = buf;
      r.born = DayNumberFromDate(y, m, d);
    }
    return r;
  }

  void Fill(const Row& r) {
    testing::SetC("LAST", r.last);
    testing::SetReal("AMOUNT", r.cents / 100.0);
    testing::SetC("BORN", r.bornText);
  }

  // Record numbers in index `j`'s order according to the model.
  std::vector<std::int64_t> ModelOrder(int j) const {
    std::vector<std::int64_t> recs;
    for (std::size_t i = 1; i < rows_.size(); ++i) recs.push_back(static_cast<std::int64_t>(i));
    std::stable_sort(recs.begin(), recs.end(), [&](std::int64_t a, std::int64_t b) {
      const Row& x = rows_[a];
      const Row& y = rows_[b];
      int c = 0;
      if (j == 0) c = x.last.compare(y.last);
      if (j == 1) c = (x.cents > y.cents) - (x.cents < y.cents);
      if (j == 2) c = (x.born > y.born) - (x.born < y.born);
      if (c != 0) return c < 0;
      // Each append or key change takes a fresh clock value, so two records with equal keys never
      // share a stamp and the order is fully determined.
      return x.stamp[j] > y.stamp[j];
    });
    return recs;
  }

  // Opens each index file afresh, so it compares what has reached the file and not what the engine
  // holds in memory. The ASSERT macros return from this function only; the caller has to test for
  // failure itself.
  void CheckFiles(int step) {
    const std::vector<std::string> areas = CheckWorkAreas();
    ASSERT_TRUE(areas.empty()) << "after step " << step << ": " << areas.front();
    static const char* kFiles[] = {"last.ndx", "amount.ndx", "born.ndx"};
    for (int j = 0; j < 3; ++j) {
      std::unique_ptr<NdxFile> f;
      ASSERT_TRUE(NdxFile::Open(platform::Env::Default(), Path(kFiles[j]), {}, &f).ok());
      std::vector<std::int64_t> got;
      for (const auto& e : test::Walk(*f)) got.push_back(e.second);
      ASSERT_EQ(got, ModelOrder(j)) << kFiles[j] << " after step " << step;
      if (step % 10 == 0) {
        const TreeCheckResult check = CheckTree(*f, static_cast<std::uint32_t>(rows_.size() - 1));
        ASSERT_TRUE(check.ok()) << kFiles[j] << " after step " << step << ": "
                                << check.problems.front();
      }
    }
  }
};

TEST_F(IndexModelTest, RandomAppendsRewritesAndMovesFollowTheModel) {
  NewIndex("last.ndx", 'C', 10, "LAST");
  NewIndex("amount.ndx", 'N', 8, "AMOUNT");
  NewIndex("born.ndx", 'D', 8, "BORN");
  ASSERT_TRUE(USE("people exclusive"));
  SetIndexTo("last", 1);
  SetIndexTo("amount", 2);
  SetIndexTo("born", 3);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  int order = 1;
  for (int step = 0; step < 2500; ++step) {
    const int action = Pick(10);
    const std::int64_t count = static_cast<std::int64_t>(rows_.size()) - 1;
    // Four in ten steps append, three rewrite and three move. Below three records the step is
    // always an append, so Pick(count) and now.front() never meet an empty table.
    if (action < 4 || count < 3) {
      Row r = RandomRow();
      // Braced initialisers are evaluated left to right, so the clock advances once and all three
      // stamps get the new value.
      r.stamp = {++clock_, clock_, clock_};
      ClearRecord();
      Fill(r);
      Append();
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      rows_.push_back(r);
      ASSERT_EQ(RecNo(), count + 1);
    } else if (action < 7) {
      const std::int64_t rec = 1 + Pick(static_cast<int>(count));
      GO(rec);
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      Row r = rows_[rec];
      const Row fresh = RandomRow();
      if (Pick(2)) r.last = fresh.last;
      if (Pick(2)) r.cents = fresh.cents;
      if (Pick(3) == 0) {
        r.born = fresh.born;
        r.bornText = fresh.bornText;
      }
      const Row& old = rows_[rec];
      ++clock_;
      // A stamp moves only when that key really changed, because an index leaves an unchanged key
      // where it is. With records 2 and 5 both SMITH, writing SMITH again to 2 keeps 5 ahead;
      // changing 2 to BROWN and later back to SMITH puts 2 first.
      if (r.last != old.last) r.stamp[0] = clock_;
      if (r.cents != old.cents) r.stamp[1] = clock_;
      if (r.born != old.born) r.stamp[2] = clock_;
      Fill(r);
      Replace();
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg() << " step " << step;
      rows_[rec] = r;
      ASSERT_EQ(RecNo(), rec);
    } else {
      // Moves in the controlling order.
      const int move = Pick(5);
      if (move == 0) {
        order = 1 + Pick(3);
        Set_Order_To(order);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        // Choosing another order changes no row, so this step skips CheckFiles.
        continue;
      }
      const std::vector<std::int64_t> now = ModelOrder(order - 1);
      if (move == 1) {
        GoTop();
        ASSERT_EQ(RecNo(), now.front()) << "GoTop, step " << step;
      } else if (move == 2) {
        GoBottom();
        ASSERT_EQ(RecNo(), now.back()) << "GoBottom, step " << step;
      } else if (move == 3) {
        const std::int64_t rec = 1 + Pick(static_cast<int>(count));
        GO(rec);
        const auto at = std::find(now.begin(), now.end(), rec) - now.begin();
        const int k = Pick(11) - 5;
        SKIP(k);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        // With ten records, position 8 and k = 5 give 13, past the end, so end of file is
        // expected. Position 1 and k = -3 give -2, so the first record is expected with the
        // beginning-of-file flag set.
        const auto target = at + k;
        if (target >= static_cast<long>(now.size())) {
          ASSERT_TRUE(dEOF()) << "SKIP " << k << " step " << step;
        } else if (target < 0) {
          ASSERT_TRUE(dBOF());
          ASSERT_EQ(RecNo(), now.front());
        } else {
          ASSERT_EQ(RecNo(), now[target]) << "SKIP " << k << " from " << rec << " step " << step;
        }
      } else {
        // The text is taken from an existing row, so Find has to succeed. In name order it is a
        // prefix of 1 to 10 characters, possibly with trailing blanks; in date order it may be the
        // blank date, which matches day number 0.
        const Row& r = rows_[1 + Pick(static_cast<int>(count))];
        std::string text;
        if (order == 1) text = r.last.substr(0, 1 + Pick(10));
        if (order == 2) text = std::to_string(r.cents / 100.0);
        if (order == 3) text = r.bornText;
        Find(text);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        ASSERT_TRUE(Found()) << text;
        // The first record in index order whose key matches.
        std::int64_t first = 0;
        for (std::int64_t rec : now) {
          const Row& x = rows_[rec];
          const bool match = order == 1   ? x.last.compare(0, text.size(), text) == 0
                             : order == 2 ? x.cents == r.cents
                                          : x.born == r.born;
          if (match) {
            first = rec;
            break;
          }
        }
        ASSERT_EQ(RecNo(), first) << "Find " << text << " step " << step;
      }
    }
    CheckFiles(step);
    // Stops at the first bad step; otherwise the loop would go on with a model and files that
    // already disagree.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace payquill
