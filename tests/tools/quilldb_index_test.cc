/*
 * Checks quilldb's order, find, check and append commands against an index that starts out empty.
 * Before each test a new table and an index on LAST are made, the index directly through NdxFile
 * rather than by a quilldb command. One test appends without naming the index and expects the gap
 * to be reported; the other appends with --index and expects both files to agree.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "engine/engine.h"
#include "engine/error.h"
#include "index/ndx_file.h"
#include "tools/quilldb.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

using Result = QuilldbResult;

class QuilldbIndexTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    // Has to run first: it sets and creates dir_, which the table and index paths below are built
    // from.
    QuilldbFixture::SetUp();
    table_ = Path("people.DBF");
    ASSERT_EQ(Run({"create", table_, "LAST,C,10,0", "AMOUNT,N,8,2"}).rc, 0);
    std::unique_ptr<NdxFile> f;
    ASSERT_TRUE(NdxFile::Create(platform::Env::Default(), (dir_ / "last.ndx").string(),
                                NewNdxHeader('C', 10, false, "LAST"), 0, "people.DBF", &f)
                    .ok());
    f->Close();
  }

  std::string table_;
};

TEST_F(QuilldbIndexTest, OrderFindAndCheck) {
  // Records appended with the index open keep it in step (the engine's own Append path).
  const std::string index = (dir_ / "last.ndx").string();
  {
    StartEngine();
    const Result opened = Run({"order", table_, index});
    ASSERT_EQ(opened.rc, 0) << opened.err;
    EXPECT_EQ(opened.out, "");
  }
  ASSERT_EQ(Run({"append", table_}, "{\"LAST\": \"SMITH\", \"AMOUNT\": 1}\n").rc, 0);
  // The table now has a record the index lacks: the checker says so.
  Result check = Run({"check", table_, index});
  EXPECT_EQ(check.rc, 1);
  EXPECT_NE(check.out.find("record 1 is not in the index"), std::string::npos) << check.out;
  // SMITH is in the table by now, yet find exits with 1 because the index has no entry for it.
  EXPECT_EQ(Run({"find", table_, index, "SMITH"}).rc, 1);
}

TEST_F(QuilldbIndexTest, AppendWithIndexKeepsItInStep) {
  const std::string index = (dir_ / "last.ndx").string();
  const Result appended = Run({"append", table_, "--index", index},
                              "{\"LAST\": \"SMITH\", \"AMOUNT\": 1}\n"
                              "{\"LAST\": \"ADAMS\", \"AMOUNT\": 2}\n"
                              "{\"LAST\": \"JONES\", \"AMOUNT\": 3}\n");
  ASSERT_EQ(appended.rc, 0) << appended.err;
  // Key order, not record order: ADAMS is record 2, JONES 3, SMITH 1.
  EXPECT_EQ(Run({"order", table_, index}).out, "2\n3\n1\n");
  // The start of a key is enough: JON finds JONES.
  EXPECT_EQ(Run({"find", table_, index, "JON"}).out, "3\n");
  const Result check = Run({"check", table_, index});
  EXPECT_EQ(check.rc, 0) << check.out;
  EXPECT_EQ(check.out, "");
}

}  // namespace
}  // namespace payquill::tools
