/*
 * Runs quilldb's replace command, and append with open indexes, against a small table and checks
 * that records and index keys change together or not at all. The fixture builds the table, two
 * empty indexes and three records. The tests then send JSON objects through Run and read the
 * outcome back with dump, order, find and check, often against a snapshot taken before the
 * command. RunProgram starts the program as a second process, for the test in which this process
 * itself holds a record lock.
 */
#include "tools/quilldb_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/work_area.h"
#include "index/ndx_file.h"
#include "tools/quilldb.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

using Result = QuilldbResult;

// A file that cannot be opened gives an empty string, not an error. The table file is read this
// way too, although it is binary: POSIX makes no difference between text and binary mode.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// people.DBF (LAST C10, AMOUNT N8.2, NOTE M) with an index on LAST and one on AMOUNT, and
// three records appended through quilldb with both indexes open.
class QuilldbReplaceTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    // The base set-up must come first, since the directory that Path builds on is not known before
    // it.
    QuilldbFixture::SetUp();
    table_ = Path("people.DBF");
    last_ = Path("last.ndx");
    amount_ = Path("amount.ndx");
    ASSERT_EQ(Run({"create", table_, "LAST,C,10,0", "AMOUNT,N,8,2", "NOTE,M"}).rc, 0);
    // Both indexes are created while the table has no records, so the append below has to put in
    // every key itself.
    for (const auto& [path, letter, length, expr] :
         {std::tuple{last_, 'C', 10, "LAST"}, std::tuple{amount_, 'N', 8, "AMOUNT"}}) {
      std::unique_ptr<NdxFile> f;
      ASSERT_TRUE(NdxFile::Create(platform::Env::Default(), path,
                                  NewNdxHeader(letter, length, false, expr), 0, "people.DBF", &f)
                      .ok());
      ASSERT_TRUE(f->Close().ok());
    }
    // By LAST the records run 2, 3, 1 (ADAMS, JONES, SMITH) and by AMOUNT 1, 2, 3. The orders
    // expected in the tests follow from these two.
    const Result appended = Run({"append", table_, "--index", last_, amount_},
                                "{\"LAST\": \"SMITH\", \"AMOUNT\": 1, \"NOTE\": \"one\"}\n"
                                "{\"LAST\": \"ADAMS\", \"AMOUNT\": 2}\n"
                                "{\"LAST\": \"JONES\", \"AMOUNT\": 3}\n");
    ASSERT_EQ(appended.rc, 0) << appended.err;
  }

  // Runs the quilldb program itself (a separate process) with `input` on standard input.
  Result RunProgram(const std::vector<std::string>& args, const std::string& input) {
    const std::string inFile = Path("in.json"), outFile = Path("out.txt"),
                      errFile = Path("err.txt");
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the child opens it.
    std::ofstream(inFile) << input;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open(inFile.c_str(), O_RDONLY);
      const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // The pointers borrow the strings of `args`, which the child's copy of memory keeps alive
      // until execv replaces it. The list must end with a null pointer.
      std::vector<char*> argv{const_cast<char*>(PAYQUILL_QUILLDB)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, and 127 means that execv itself failed, so neither can
    // pass for quilldb's own 0, 1 or 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(outFile), ReadAll(errFile)};
  }

  // Gives the record numbers, one to a line, in the order of `index`. The other index is named
  // after it, so that both are open while the first sets the order.
  std::string Order(const std::string& index) {
    const Result r = Run({"order", table_, index, index == last_ ? amount_ : last_});
    EXPECT_EQ(r.rc, 0) << r.err;
    return r.out;
  }
  void ExpectIndexesInStep() {
    // Success needs both the zero status and an empty output, because check reports what it finds
    // on standard output.
    const Result check = Run({"check", table_, last_, amount_});
    EXPECT_EQ(check.rc, 0) << check.out;
    EXPECT_EQ(check.out, "");
  }

  std::string table_, last_, amount_;
};

TEST_F(QuilldbReplaceTest, ReplaceMovesTheKeysOfEveryNamedIndex) {
  ASSERT_EQ(Order(last_), "2\n3\n1\n");
  const Result replaced =
      Run({"replace", table_, "1", "--index", last_, amount_}, "{\"LAST\": \"AARON\"}\n");
  ASSERT_EQ(replaced.rc, 0) << replaced.err;
  // AARON now sorts before ADAMS and JONES, so record 1 moves from last to first.
  EXPECT_EQ(Order(last_), "1\n2\n3\n");
  EXPECT_EQ(Order(amount_), "1\n2\n3\n");  // its key did not change
  ExpectIndexesInStep();
  EXPECT_EQ(Run({"find", table_, last_, "AARON"}).out, "1\n");
  // The old key must be gone as well; find exits with 1 when no key matches.
  EXPECT_EQ(Run({"find", table_, last_, "SMITH"}).rc, 1);

  // A record object over several lines; both keys move.
  ASSERT_EQ(Run({"replace", table_, "3", "--index", last_, amount_},
                "{\n  \"AMOUNT\": 0.5,\n  \"LAST\": \"ZIEGLER\"\n}\n")
                .rc,
            0);
  // JONES was already last, so ZIEGLER leaves this order as it was. The AMOUNT order shows the
  // move: 0.5 comes before 1 and 2.
  EXPECT_EQ(Order(last_), "1\n2\n3\n");
  EXPECT_EQ(Order(amount_), "3\n1\n2\n");
  ExpectIndexesInStep();
  EXPECT_EQ(Run({"find", table_, amount_, "0.5"}).out, "3\n");
}

TEST_F(QuilldbReplaceTest, FieldsNotNamedKeepTheirValues) {
  // The record is chosen by the argument 1, and the `_recno` of 7 in the object has no effect,
  // whereas `_deleted` is applied.
  ASSERT_EQ(Run({"replace", table_, "1", "--index", last_, amount_},
                "{\"_recno\": 7, \"AMOUNT\": 9.25, \"_deleted\": true}")
                .rc,
            0);
  ASSERT_EQ(
      Run({"replace", table_, "2", "--index", last_, amount_}, "{\"NOTE\": \"first\\nsecond\"}").rc,
      0);
  // null leaves a field as it is.
  ASSERT_EQ(Run({"replace", table_, "3", "--index", last_, amount_},
                "{\"LAST\": null, \"AMOUNT\": null, \"NOTE\": \"x\"}")
                .rc,
            0);
  const Result dumped = Run({"dump", table_});
  EXPECT_EQ(dumped.out,
            "{\"_recno\": 1, \"_deleted\": true, \"LAST\": \"SMITH\", \"AMOUNT\": 9.25, "
            "\"NOTE\": \"one\"}\n"
            "{\"_recno\": 2, \"_deleted\": false, \"LAST\": \"ADAMS\", \"AMOUNT\": 2, "
            "\"NOTE\": \"first\\r\\nsecond\"}\n"
            "{\"_recno\": 3, \"_deleted\": false, \"LAST\": \"JONES\", \"AMOUNT\": 3, "
            "\"NOTE\": \"x\"}\n");
  // The amounts are now 9.25, 2 and 3, so record 1 goes to the end.
  EXPECT_EQ(Order(amount_), "2\n3\n1\n");
  ExpectIndexesInStep();
}

TEST_F(QuilldbReplaceTest, BadRequestsChangeNothing) {
  const std::string before = Run({"dump", table_}).out;
  // Status 2 stands for an argument that is not a number, status 1 for a request that is well
  // formed on the command line but cannot be carried out. Thus "-1" is a whole number and fails
  // with 1, while "2x" fails with 2.
  const struct {
    std::vector<std::string> args;
    const char* input;
    int rc;
    const char* message;
  } kCases[] = {
      {{"replace", table_, "0"}, "{\"LAST\": \"X\"}", 1, "no record 0 in "},
      {{"replace", table_, "4"}, "{\"LAST\": \"X\"}", 1, "no record 4 in "},
      {{"replace", table_, "-1"}, "{\"LAST\": \"X\"}", 1, "no record -1 in "},
      {{"replace", table_, "two"}, "{\"LAST\": \"X\"}", 2, "must be a whole number"},
      {{"replace", table_, "2x"}, "{\"LAST\": \"X\"}", 2, "must be a whole number"},
      {{"replace", table_, "1"}, "", 1, "standard input: expected '{'"},
      {{"replace", table_, "1"}, "{\"LAST\": \"X\"", 1, "standard input: expected ',' or '}'"},
      {{"replace", table_, "1"},
       "{\"LAST\": \"X\"}\n{\"LAST\": \"Y\"}",
       1,
       "text after the object"},
      {{"replace", table_, "1", "--index", last_}, "{\"FIRST\": \"X\"}", 1, "no field FIRST"},
      {{"replace", table_, "1"}, "{\"LAST\": \"MUCH TOO LONG\"}", 1, "LAST: text longer than 10"},
      {{"replace", table_, "1"}, "{\"AMOUNT\": \"ten\"}", 1, "AMOUNT: a number is expected"},
      {{"replace", table_, "1"}, "{\"AMOUNT\": 1, \"NOTE\": 5}", 1, "NOTE: a text is expected"},
      {{"replace", table_, "1", "--index", Path("none.ndx")}, "{\"LAST\": \"X\"}", 1, "none"},
      {{"replace", Path("none.dbf"), "1"}, "{\"LAST\": \"X\"}", 1, "none"},
  };
  for (const auto& c : kCases) {
    // args[2] is the record number as typed, so each row needs at least three arguments.
    SCOPED_TRACE(c.args[2] + " " + c.input);
    const Result r = Run(c.args, c.input);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run({"dump", table_}).out, before);
  ExpectIndexesInStep();
  EXPECT_EQ(fs::file_size(Path("people.DBT")), 1024u);  // no memo stored for a refused object
}

// An append whose index maintenance fails (here a key that cannot be built, after the
// first index took its key) stores nothing: the data file and both indexes are as before,
// so that the retry with the cause mended stores the record once.
TEST_F(QuilldbReplaceTest, FailedIndexedAppendStoresNothingAndTheRetryStoresTheRecordOnce) {
  const std::string dbf = ReadAll(table_);
  const std::string byLast = Order(last_), byAmount = Order(amount_);
  // The order of the indexes matters: AMOUNT's takes its key first, and then the NUL character in
  // LAST makes the second key fail, so there is a key to take back.
  const Result nul = Run({"append", table_, "--index", amount_, last_},
                         "{\"LAST\": \"AB\\u0000C\", \"AMOUNT\": 4}\n");
  EXPECT_EQ(nul.rc, 1);
  EXPECT_EQ(ReadAll(table_), dbf);
  EXPECT_EQ(Order(last_), byLast);
  EXPECT_EQ(Order(amount_), byAmount);
  ExpectIndexesInStep();

  const std::string line = "{\"LAST\": \"BAKER\", \"AMOUNT\": 4}\n";
  const Result retried = Run({"append", table_, "--index", last_, amount_}, line);
  ASSERT_EQ(retried.rc, 0) << retried.err;
  // BAKER becomes record 4, not 5, which shows that the refused append used up no record number.
  EXPECT_EQ(Order(last_), "2\n4\n3\n1\n");
  ExpectIndexesInStep();
}

// A rewrite whose index maintenance fails leaves the record and the keys of both indexes
// as they were.
TEST_F(QuilldbReplaceTest, FailedIndexedReplaceLeavesRecordAndKeysAsTheyWere) {
  const std::string dbf = ReadAll(table_);
  const std::string byLast = Order(last_), byAmount = Order(amount_);
  // AMOUNT's index takes its new key first; LAST's key cannot be built.
  const Result r = Run({"replace", table_, "1", "--index", amount_, last_},
                       "{\"LAST\": \"Z\\u0000Z\", \"AMOUNT\": 9}");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(ReadAll(table_), dbf);
  EXPECT_EQ(Order(last_), byLast);
  // Had the key for 9 stayed behind, record 1 would now come last in this order instead of first.
  EXPECT_EQ(Order(amount_), byAmount);
  ExpectIndexesInStep();
}

TEST_F(QuilldbReplaceTest, RecordLockedByAnotherProgramIsNotReplaced) {
  // This process holds the lock of record 2 while the program tries to replace it.
  ASSERT_TRUE(USE(table_));
  // RLock works on the current record, so the move to record 2 has to come before it.
  GO(2);
  ASSERT_TRUE(RLock());
  const std::vector<std::string> args{"replace", table_, "2", "--index", last_, amount_};
  const Result refused = RunProgram(args, "{\"LAST\": \"BAKER\"}");
  EXPECT_EQ(refused.rc, 1);
  EXPECT_NE(refused.err.find("another program held the lock of record 2"), std::string::npos)
      << refused.err;
  // Record 3 is not locked: the program may replace it meanwhile.
  const Result other =
      RunProgram({"replace", table_, "3", "--index", last_, amount_}, "{\"AMOUNT\": 33}");
  EXPECT_EQ(other.rc, 0) << other.err;
  // The lock and the open table are given up before the same arguments are tried again, which now
  // have to succeed.
  Unlock();
  CloseDatabases();
  const Result replaced = RunProgram(args, "{\"LAST\": \"BAKER\"}");
  EXPECT_EQ(replaced.rc, 0) << replaced.err;
  // BAKER takes the place of ADAMS at the front, so the order alone would not show the change; the
  // find below does.
  EXPECT_EQ(Order(last_), "2\n3\n1\n");
  EXPECT_EQ(Run({"find", table_, last_, "BAKER"}).out, "2\n");
  // The change made to record 3 while record 2 was locked is still there after the later replace.
  EXPECT_NE(Run({"dump", table_}).out.find("\"LAST\": \"JONES\", \"AMOUNT\": 33,"),
            std::string::npos);
}

}  // namespace
}  // namespace payquill::tools
