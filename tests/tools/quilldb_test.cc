/*
 * Tests quilldb's create, append, dump, info and pack commands by sending JSON lines in and
 * comparing what comes back. Most tests make the same table of six typed fields with CreateChecks,
 * append the lines of kRecords and read them again through Run. Two go outside this process with
 * RunProgram or fork: one compares the dump with what Python's dbfread reads from the same file,
 * the other lets three append programs write to one table at once. The last test makes its own
 * table with a memo field, once for each memo format.
 */
#include "tools/quilldb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/engine.h"
#include "engine/error.h"
#include "tools/json.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

using Result = QuilldbResult;

// A line feed at the end of the text adds no empty last element, and an empty text gives no lines,
// so the size of the result is the number of records dumped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs a program with `input` file as standard input; returns its exit status and output.
Result RunProgram(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // With no input file the program reads /dev/null and meets the end of its input at once,
    // instead of waiting on the test's own standard input.
    const int in = ::open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    // execv does not search PATH, so the first element of `argv` has to be the path of the
    // program.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result r;
  // -1 stands for an end by a signal and 127 for a failed execv. Standard error is not redirected,
  // so the `err` member is not filled here.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream f(outputFile);
  std::stringstream ss;
  ss << f.rdbuf();
  r.out = ss.str();
  return r;
}

// Only the path is set up for each test. The table itself is left to the test, since some need no
// table or one with other fields.
class QuilldbTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("checks.dbf");  // dir_ is known only now
  }

  // The field order matters to the tests that pick members by position: a dumped object starts
  // with `_recno` and `_deleted`, so NAME is member 2 and CNT member 6. A failed assertion here
  // leaves this helper, not the test that called it.
  void CreateChecks() {
    ASSERT_EQ(Run({"create", table_, "NAME,C,20,0", "AMOUNT,N,10,2", "BORN,D", "OK,L", "CNT,N,6,0",
                   "RATE,F,12,4"})
                  .rc,
              0);
  }

  std::string table_;
};

// These lines are spelled exactly as dump prints them, so that input and output can be compared as
// text. Several values sit at a limit: -123456.78 fills the ten places of AMOUNT, 999999 the six
// of CNT, -0.0001 uses the last decimal of RATE, and 2000-02-29 is a leap day.
const char* const kRecords[] = {
    R"({"_recno": 1, "_deleted": false, "NAME": "Smith", "AMOUNT": 12.5, "BORN": "1999-03-15", "OK": true, "CNT": 7, "RATE": 0.125})",
    R"({"_recno": 2, "_deleted": true, "NAME": "Müller & Söhne \"AG\"", "AMOUNT": -123456.78, "BORN": null, "OK": false, "CNT": -42, "RATE": 3})",
    R"({"_recno": 3, "_deleted": false, "NAME": "", "AMOUNT": 0, "BORN": "2000-02-29", "OK": false, "CNT": 999999, "RATE": -0.0001})",
};

TEST_F(QuilldbTest, CreateAppendDumpRoundTrip) {
  CreateChecks();
  std::string input;
  for (const char* r : kRecords) input += std::string(r) + "\n";
  const Result appended = Run({"append", table_}, input);
  ASSERT_EQ(appended.rc, 0) << appended.err;
  const Result dumped = Run({"dump", table_});
  ASSERT_EQ(dumped.rc, 0) << dumped.err;
  const auto lines = Lines(dumped.out);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i], kRecords[i]);
}

TEST_F(QuilldbTest, InfoDescribesTheTable) {
  CreateChecks();
  ASSERT_EQ(Run({"append", table_}, std::string(kRecords[0]) + "\n").rc, 0);
  const Result info = Run({"info", table_});
  ASSERT_EQ(info.rc, 0);
  EXPECT_NE(info.out.find("version: 0x03\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("records: 1\n"), std::string::npos);
  // The dBASE header takes 32 bytes, 32 more for each of the six fields and one closing byte: 32 +
  // 192 + 1 = 225. A record is the deletion mark plus the field widths: 1 + 20 + 10 + 8 + 1 + 6 +
  // 12 = 58.
  EXPECT_NE(info.out.find("header length: 225\n"), std::string::npos);
  EXPECT_NE(info.out.find("record length: 58\n"), std::string::npos);
  EXPECT_NE(info.out.find("  AMOUNT     N  10  2\n"), std::string::npos);
  EXPECT_NE(info.out.find("  BORN       D   8  0\n"), std::string::npos);
}

TEST_F(QuilldbTest, BadLineNamesItsNumberAndAppendsNothingOfIt) {
  CreateChecks();
  const std::string good = R"({"NAME": "one"})";
  struct Case {
    std::string line;
    std::string message;
  };
  // Each line breaks one rule. For example, 123456789.5 needs twelve places with its two decimals
  // where AMOUNT has ten, 1999 is not a leap year, and the long name has 27 characters for a field
  // of 20.
  const Case cases[] = {
      {R"({"NAME": "two",})", "line 2: expected a member name"},
      {R"({"NAME": "two", "NOPE": 1})", "line 2: no field NOPE"},
      {R"({"NAME": "two", "AMOUNT": "12"})", "line 2: AMOUNT: a number is expected"},
      {R"({"NAME": "two", "AMOUNT": 123456789.5})", "line 2: AMOUNT: number too wide"},
      {R"({"NAME": "two", "CNT": 1.5})", "line 2: CNT: a whole number"},
      {R"({"NAME": "two", "BORN": "1999-02-29"})", "line 2: BORN: a date"},
      {R"({"NAME": "two", "OK": 1})", "line 2: OK: true or false"},
      {R"({"NAME": "a name much too long for it"})", "line 2: NAME: text longer than 20"},
      {R"({"_deleted": "yes"})", "line 2: _deleted must be true or false"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, or the records of the earlier cases would add to the
    // count below.
    fs::remove(table_);
    CreateChecks();
    const Result r = Run({"append", table_}, good + "\n" + c.line + "\n" + good + "\n");
    EXPECT_EQ(r.rc, 1) << c.line;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const auto lines = Lines(Run({"dump", table_}).out);
    ASSERT_EQ(lines.size(), 1u) << c.line;  // the line before only
    EXPECT_NE(lines[0].find("\"one\""), std::string::npos);
  }
}

TEST_F(QuilldbTest, EngineErrorsExitNonZero) {
  const Result r = Run({"dump", Path("missing.dbf")});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("Failure to open"), std::string::npos) << r.err;
  // A field type that does not exist is an error of the request and gives 1, while an unknown
  // command is a usage error and gives 2.
  EXPECT_EQ(Run({"create", table_, "NAME,X,5,0"}).rc, 1);
  EXPECT_EQ(Run({"frobnicate", table_}).rc, 2);
}

TEST_F(QuilldbTest, HelpAndVersionAreAnswersNotUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string outStart;  // of standard output; the usage goes to the error stream on error
    bool usageOnErr;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: quilldb info TABLE\n       quilldb dump TABLE\n", false},
      {{"-h"}, 0, "usage: quilldb info TABLE\n", false},
      {{"--version"}, 0, std::string("quilldb ") + PAYQUILL_VERSION + "\n", false},
      {{}, 2, "", true},
      {{"--help", "extra"}, 2, "", true},
  };
  for (const Case& c : cases) {
    // The label cannot be taken from args[0] when there are no arguments.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const Result r = Run(c.args);
    EXPECT_EQ(r.rc, c.rc);
    // Only the beginning is compared, so the text that follows it in the usage is left open.
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    // The usage must open the error stream, not just occur in it, which is why the position is
    // compared with 0.
    EXPECT_EQ(r.err.find("usage: quilldb") == 0, c.usageOnErr) << r.err;
  }
}

TEST_F(QuilldbTest, PackRemovesDeletedRecords) {
  CreateChecks();
  std::string input;
  for (const char* r : kRecords) input += std::string(r) + "\n";
  ASSERT_EQ(Run({"append", table_}, input).rc, 0);
  ASSERT_EQ(Run({"pack", table_}).rc, 0);
  const auto lines = Lines(Run({"dump", table_}).out);
  ASSERT_EQ(lines.size(), 2u);
  // Record 2 was marked deleted, so record 3, the one with the empty NAME, moves up and takes
  // number 2.
  EXPECT_NE(lines[1].find("\"_recno\": 2, \"_deleted\": false, \"NAME\": \"\""), std::string::npos);
}

// Compares one value of our dump with the same value as dbfread gives it (as JSON).
void ExpectSameValue(const std::string& field, const JsonValue& ours, const JsonValue& theirs) {
  // Numbers may be spelled differently on the two sides, so they are compared with a tolerance:
  // 1e-9 for values up to 1, and in proportion above that, about 0.00012 for -123456.78. Values of
  // other kinds must be equal in kind and content.
  if (const auto* a = std::get_if<JsonNumber>(&ours)) {
    const auto* b = std::get_if<JsonNumber>(&theirs);
    ASSERT_NE(b, nullptr) << field;
    EXPECT_NEAR(a->value, b->value, 1e-9 * std::max(1.0, std::fabs(a->value))) << field;
  } else {
    EXPECT_EQ(ours, theirs) << field;
  }
}

TEST_F(QuilldbTest, DumpMatchesDbfread) {
  CreateChecks();
  std::string input;
  for (const char* r : kRecords) input += std::string(r) + "\n";
  ASSERT_EQ(Run({"append", table_}, input).rc, 0);
  const std::string script = Path("read.py");
  {
    // The inner block closes the stream, so the script is complete on disk before Python is
    // started.
    std::ofstream py(script);
    // The script prints `_deleted` first and then the fields in table order, the same shape as our
    // dump without `_recno`. Dates become text through isoformat, which gives the form 1999-03-15
    // that dump uses.
    py << "import json, sys, dbfread\n"
          "t = dbfread.DBF(sys.argv[1], encoding='cp437', load=True)\n"
          "def out(r, deleted):\n"
          "    d = {'_deleted': deleted}\n"
          "    for k, v in r.items():\n"
          "        d[k] = v.isoformat() if hasattr(v, 'isoformat') else v\n"
          "    print(json.dumps(d, ensure_ascii=False))\n"
          "for r in t.records: out(r, False)\n"
          "for r in t.deleted: out(r, True)\n";
  }
  const Result py = RunProgram({PAYQUILL_PYTHON, script, table_}, "", Path("py.out"));
  ASSERT_EQ(py.rc, 0) << "python3-dbfread is needed (scripts/deps installs it)";
  std::vector<JsonObject> theirs;
  for (const auto& line : Lines(py.out)) {
    std::string error;
    auto obj = ParseJsonObject(line, &error);
    ASSERT_TRUE(obj) << line << ": " << error;
    theirs.push_back(*obj);
  }
  // dbfread lists the live records, then the deleted ones.
  std::vector<JsonObject> ours;
  // Two passes over the dump put our records into the same order, here 1, 3 and then 2.
  for (bool deleted : {false, true}) {
    for (const auto& line : Lines(Run({"dump", table_}).out)) {
      auto obj = ParseJsonObject(line, nullptr);
      ASSERT_TRUE(obj);
      // Member 1 is `_deleted`; it must be read before the erase below shifts the positions.
      if (std::get<bool>((*obj)[1].second) == deleted) {
        obj->erase(obj->begin());  // _recno
        ours.push_back(*obj);
      }
    }
  }
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The sizes are asserted first because the loop indexes both objects with the same `k`.
    ASSERT_EQ(ours[i].size(), theirs[i].size());
    for (std::size_t k = 0; k < ours[i].size(); ++k) {
      EXPECT_EQ(ours[i][k].first, theirs[i][k].first);
      ExpectSameValue(ours[i][k].first, ours[i][k].second, theirs[i][k].second);
    }
  }
}

TEST_F(QuilldbTest, SeveralAppendProgramsFeedOneTable) {
  CreateChecks();
  constexpr int kPrograms = 3;
  constexpr int kLines = 1500;
  for (int p = 1; p <= kPrograms; ++p) {
    std::ofstream in(Path("in" + std::to_string(p)));
    for (int i = 1; i <= kLines; ++i) {
      in << "{\"NAME\": \"p" << p << "-" << i << "\", \"CNT\": " << p * 100000 + i << "}\n";
    }
  }
  std::vector<pid_t> pids;
  // All programs are started before the first wait, so that they append at the same time and not
  // one after the other.
  for (int p = 1; p <= kPrograms; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string in = Path("in" + std::to_string(p));
      const int fd = ::open(in.c_str(), O_RDONLY);
      ::dup2(fd, 0);
      ::execl(PAYQUILL_QUILLDB, PAYQUILL_QUILLDB, "append", table_.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Result dumped = RunProgram({PAYQUILL_QUILLDB, "dump", table_}, "", Path("dump.out"));
  ASSERT_EQ(dumped.rc, 0);
  std::set<int> seen;
  int lines = 0;
  for (const auto& line : Lines(dumped.out)) {
    ++lines;
    const auto obj = ParseJsonObject(line, nullptr);
    ASSERT_TRUE(obj) << line;
    const int cnt = static_cast<int>(std::get<JsonNumber>((*obj)[6].second).value);
    const std::string name = std::get<std::string>((*obj)[2].second);
    // NAME and CNT were written from the same two numbers, so a record mixed from two programs
    // would disagree here.
    EXPECT_EQ(name, "p" + std::to_string(cnt / 100000) + "-" + std::to_string(cnt % 100000));
    EXPECT_TRUE(seen.insert(cnt).second) << "twice: " << line;
  }
  // The number of lines shows lost or extra records and the set shows repeated ones; together they
  // mean that each of the 4500 lines was stored once.
  EXPECT_EQ(lines, kPrograms * kLines);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPrograms * kLines));
  const Result info = Run({"info", table_});
  EXPECT_NE(info.out.find("records: " + std::to_string(kPrograms * kLines) + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace payquill::tools

namespace payquill::tools {
namespace {

// Memo fields: JSON strings in, texts out, in both memo formats, through a pack.
TEST_F(QuilldbTest, MemoTextsRoundTripInBothFormatsAndSurviveAPack) {
  for (const std::string format : {"3", "4"}) {
    SCOPED_TRACE(format);
    // Nothing is there to remove in the first round, which is no error. In the second, the memo
    // file of the first round is still present, and the header checks below show that create
    // starts it anew.
    fs::remove(table_);
    ASSERT_EQ(Run({"create", table_, "--memo-format", format, "NAME,C,10,0", "NOTE,M"}).rc, 0);
    std::ifstream dbt(Path("checks.dbt"), std::ios::binary);
    ASSERT_TRUE(dbt.good());
    EXPECT_EQ(dbt.get(), 1);  // next free block
    dbt.seekg(18);
    EXPECT_EQ(dbt.get(), format == "4" ? 2 : 0);  // the dBASE IV header's 02 01
    // The escapes are doubled because this is JSON text. The stored memo has 600 + 2 + 100 = 702
    // characters, more than one 512-byte block holds.
    const std::string longText =
        std::string(600, 'x') + "\\r\\n" + std::string(100, 'y');  // as JSON
    const std::vector<std::string> records = {
        R"({"_recno": 1, "_deleted": true, "NAME": "gone", "NOTE": "dropped by the pack"})",
        R"({"_recno": 2, "_deleted": false, "NAME": "a", "NOTE": "one\r\ntwo"})",
        R"({"_recno": 3, "_deleted": false, "NAME": "b", "NOTE": null})",
        R"({"_recno": 4, "_deleted": false, "NAME": "c", "NOTE": ")" + longText + R"("})",
    };
    std::string input;
    for (const auto& r : records) input += r + "\n";
    const Result appended = Run({"append", table_}, input);
    ASSERT_EQ(appended.rc, 0) << appended.err;
    auto lines = Lines(Run({"dump", table_}).out);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i], records[i]);
    // A line feed alone also ends a line; it dumps as CR LF.
    ASSERT_EQ(Run({"append", table_}, R"({"NAME": "d", "NOTE": "x\ny"})"
                                      "\n")
                  .rc,
              0);
    EXPECT_NE(Run({"dump", table_}).out.find(R"("NOTE": "x\r\ny"})"), std::string::npos);
    ASSERT_EQ(Run({"pack", table_}).rc, 0);
    lines = Lines(Run({"dump", table_}).out);
    // Five records less the deleted one leave four, renumbered from 1, so "c" goes from record 4
    // to 3 and must still find its long memo.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"_recno": 1, "_deleted": false, "NAME": "a", "NOTE": "one\r\ntwo"})");
    EXPECT_EQ(lines[2],
              R"({"_recno": 3, "_deleted": false, "NAME": "c", "NOTE": ")" + longText + R"("})");
  }
  EXPECT_EQ(Run({"create", table_, "--memo-format", "5", "NOTE,M"}).rc, 2);
}

}  // namespace
}  // namespace payquill::tools
