// A started engine with the expression and index modules, a scratch directory as the
// current directory, and a table of people: LAST C10, AMOUNT N8.2, BORN D8, NOTE C3.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/date_text.h"
#include "engine/engine_test_support.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/table_helpers.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_module.h"
#include "index/ndx_file.h"

namespace payquill::testing {

class IndexTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    expr::StartExprModule();
    IndexInit();
    ASSERT_TRUE(CreateTable(
        Path("people.DBF"),
        {{"LAST", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"NOTE", 'C', 3, 0}}));
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }

  // A new empty index file (header and an empty leaf).
  void NewIndex(const std::string& name, char letter, int keyLength, const std::string& expr,
                bool unique = false) {
    std::unique_ptr<NdxFile> f;
    const IndexStatus s =
        NdxFile::Create(platform::Env::Default(), Path(name),
                        NewNdxHeader(letter, keyLength, unique, expr), 0, "people.DBF", &f);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_TRUE(f->Close().ok());
  }

  // Appends a record (the table must be open; shared tables need the append lock).
  void Add(const std::string& last, double amount, const std::string& born = "",
           const std::string& note = "") {
    ClearRecord();
    SetC("LAST", last);
    SetReal("AMOUNT", amount);
    if (!born.empty()) SetC("BORN", born);
    SetC("NOTE", note);
    Append();
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  }

  // Record numbers in the order GoTop / SKIP visit them.
  std::vector<std::int64_t> Order() {
    std::vector<std::int64_t> out;
    GoTop();
    while (!dEOF() && ErrorCode() == 0 && out.size() < 100000) {
      out.push_back(RecNo());
      SKIP(1);
    }
    return out;
  }
  std::vector<std::int64_t> ReverseOrder() {
    std::vector<std::int64_t> out;
    GoBottom();
    while (!dEOF() && ErrorCode() == 0 && out.size() < 100000) {
      out.push_back(RecNo());
      if (dBOF()) break;
      SKIP(-1);
      if (dBOF()) break;
    }
    return out;
  }
};

}  // namespace payquill::testing
