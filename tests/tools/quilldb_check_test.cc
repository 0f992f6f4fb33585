// quilldb check: every record's key against the index, not only the tree's shape.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

using Result = QuilldbResult;

class QuilldbCheckTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("t.dbf");
    index_ = Path("last.ndx");
    ASSERT_EQ(Run({"create", table_, "LAST,C,12,0", "AMOUNT,N,8,2"}).rc, 0);
  }

  // Appends one record for each number in the range, with LAST "n" plus the number and AMOUNT the
  // number itself. An index file that is not named among the arguments is not brought up to date,
  // and the tests of stale indexes depend on that.
  void Append(int from, int to, const std::vector<std::string>& extra = {}) {
    std::string lines;
    for (int i = from; i <= to; ++i) {
      lines +=
          "{\"LAST\": \"n" + std::to_string(i) + "\", \"AMOUNT\": " + std::to_string(i) + "}\n";
    }
    std::vector<std::string> args = {"append", table_};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args, lines);
    ASSERT_EQ(r.rc, 0) << r.err;
  }

  Result Check(const std::string& table) { return Run({"check", table, index_}); }

  std::string table_;
  std::string index_;
};

// One table that does not suit the index: `what` labels the failure trace, and `expected` must
// occur somewhere in the output of check.
struct CheckCase {
  const char* what;
  const char* expected;  // a part of the first problems listed
};

TEST_F(QuilldbCheckTest, SoundIndexesPass) {
  Append(1, 40);
  ASSERT_EQ(Run({"index", table_, index_, "UPPER(LAST)", "--unique"}).rc, 0);
  const Result check = Check(table_);
  EXPECT_EQ(check.rc, 0) << check.out;
  EXPECT_EQ(check.out, "");
  // Duplicates in a unique index: only the first record of each key belongs there.
  Append(1, 5);
  // Records 41 to 45 repeat the keys N1 to N5. The rebuilt index leaves them out, and check must
  // not report them as missing.
  ASSERT_EQ(Run({"reindex", table_, index_}).rc, 0);
  const Result again = Check(table_);
  EXPECT_EQ(again.rc, 0) << again.out;
}

TEST_F(QuilldbCheckTest, StaleKeyAfterARewriteThatMissedTheIndex) {
  Append(1, 10);
  ASSERT_EQ(Run({"index", table_, index_, "UPPER(LAST)"}).rc, 0);
  // Replace is not told of the index, so the file still holds N4 for record 4 while the record
  // itself now gives ZZ.
  const Result replaced = Run({"replace", table_, "4"}, "{\"LAST\": \"zz\"}");
  ASSERT_EQ(replaced.rc, 0) << replaced.err;
  const Result check = Check(table_);
  EXPECT_EQ(check.rc, 1);
  EXPECT_NE(check.out.find("record 4: the index holds key 'N4', its key expression gives 'ZZ'"),
            std::string::npos)
      << check.out;
}

TEST_F(QuilldbCheckTest, UniqueIndexThatLostEntries) {
  Append(1, 21);
  ASSERT_EQ(Run({"index", table_, index_, "UPPER(LAST)", "--unique"}).rc, 0);
  Append(22, 300);  // without the index
  const Result check = Check(table_);
  EXPECT_EQ(check.rc, 1);
  // The index was built over records 1 to 21. Records 22 to 300 bring 279 further keys, which
  // makes 300 distinct keys against 21 entries.
  EXPECT_NE(check.out.find("the index holds 21 entries for 300 distinct keys"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("record 22 (key 'N22') is not in the unique index"), std::string::npos)
      << check.out;
  // With 279 records absent from the index, the list of problems is cut short, and the output has
  // to say so.
  EXPECT_NE(check.out.find("(more problems not listed)"), std::string::npos) << check.out;
}

TEST_F(QuilldbCheckTest, HeaderThatNoLongerFitsTheTable) {
  Append(1, 3);
  ASSERT_EQ(Run({"index", table_, index_, "LAST"}).rc, 0);
  // Other tables of three records: the index's record numbers fit them all, its keys not.
  const std::vector<std::pair<std::string, CheckCase>> cases = {
      {"LAST,C,8,0",
       {"a shorter field",
        "gives 8 characters for record 1 but the index keys "
        "are 12 long"}},
      {"NAME,C,12,0", {"no such field", "the key expression \"LAST\" does not compile against"}},
      {"LAST,N,12,0", {"another type", "gives values of type N but the index holds character"}},
  };
  for (const auto& [field, c] : cases) {
    SCOPED_TRACE(c.what);
    StartEngine();
    const std::string other = Path("other.dbf");
    ASSERT_EQ(Run({"create", other, field}).rc, 0);
    // Each empty object adds a record without setting any field, which is enough here because the
    // mismatch lies in the table's structure.
    ASSERT_EQ(Run({"append", other}, "{}\n{}\n{}\n").rc, 0);
    const Result check = Check(other);
    EXPECT_EQ(check.rc, 1);
    EXPECT_NE(check.out.find(c.expected), std::string::npos) << check.out;
  }
}

}  // namespace
}  // namespace payquill::tools
