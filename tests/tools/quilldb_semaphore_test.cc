// Indexed writes after other programs ended inside the index sharing protocol, and engine
// errors that are raised rather than recorded: quilldb reports and exits 1, never aborts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "index/index_module.h"
#include "index/index_semaphore.h"
#include "platform/env.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

using Result = QuilldbResult;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class QuilldbSemaphoreTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("t.dbf");
    index_ = Path("last.ndx");
    ASSERT_EQ(Run({"create", table_, "LAST,C,12,0"}).rc, 0);
    ASSERT_EQ(Run({"append", table_}, "{\"LAST\": \"first\"}\n").rc, 0);
    ASSERT_EQ(Run({"index", table_, index_, "LAST"}).rc, 0);
    StartEngine();
  }

  // A shortened writer's wait, so that a writer that would wait fails at once.
  Result RunQuick(const std::vector<std::string>& args, const std::string& input = "") {
    StartEngine();
    SetIndexWriterTimeout(18);
    return Run(args, input);
  }

  std::string table_;
  std::string index_;
};

TEST_F(QuilldbSemaphoreTest, WriterKilledInsideTheIndexProtocolDoesNotBlockTheNext) {
  // LeakSanitizer cannot run under ptrace: a sanitizer build of quilldb traced by strace
  // would end with that error instead of the command's, so traced runs skip the leak check.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  ASSERT_EQ(Shell("command -v strace >/dev/null"), 0) << "strace is needed (scripts/deps)";
  const std::string semaphore = Path("t.@S@");
  const std::string input = Path("one.json");
  std::ofstream(input) << "{\"LAST\": \"killed\"}\n";
  const std::string append = std::string(PAYQUILL_QUILLDB) + " append '" + table_ + "' --index '" +
                             index_ + "' <'" + input + "' >/dev/null 2>&1";
  // Every write of the semaphore record: login, read brackets, the lock bracket, logout.
  const std::string log = Path("strace.log");
  ASSERT_EQ(
      Shell("strace -f -qq -o '" + log + "' -e trace=pwrite64 -P '" + semaphore + "' " + append),
      0);
  int writes = 0;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) writes += line.find("pwrite64(") != line.npos;
  }
  ASSERT_GE(writes, 4);
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("killed at semaphore write " + std::to_string(k));
    EXPECT_EQ(Shell("strace -f -qq -o /dev/null -e trace=pwrite64 -P '" + semaphore +
                    "' -e inject=pwrite64:signal=KILL:when=" + std::to_string(k) + " " + append),
              128 + 9);
    const Result next = RunQuick({"append", table_, "--index", index_}, "{\"LAST\": \"next\"}\n");
    EXPECT_EQ(next.rc, 0) << next.err;
    // The last living program out removed the file, whatever the killed one left counted.
    EXPECT_FALSE(fs::exists(semaphore));
  }
}

TEST_F(QuilldbSemaphoreTest, RaisedEngineErrorIsReportedNotThrown) {
  // A living reader of another process holds the indexes: the writer's wait runs out, and the
  // error the index module raises comes out as quilldb's message and exit status 1.
  int up[2];
  int down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const std::string semaphore = Path("t.@S@");
  const pid_t reader = fork();
  if (reader == 0) {
    close(up[0]);
    close(down[1]);
    IndexSemaphore s(
        platform::Env::Default(), semaphore, {}, [] { return true; }, [] {});
    char c = s.Login().ok() && s.IncRead().ok() ? 'y' : 'n';
    (void)!write(up[1], &c, 1);
    (void)!read(down[0], &c, 1);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  char c = 'n';
  ASSERT_EQ(read(up[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const Result blocked =
      RunQuick({"append", table_, "--index", index_}, "{\"LAST\": \"blocked\"}\n");
  EXPECT_EQ(blocked.rc, 1);
  EXPECT_NE(blocked.err.find("timeout"), std::string::npos) << blocked.err;
  EXPECT_EQ(blocked.err.find('\r'), std::string::npos) << "one line";
  close(down[1]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  close(up[0]);
  // The reader has gone: the next writer goes on.
  const Result next = RunQuick({"append", table_, "--index", index_}, "{\"LAST\": \"next\"}\n");
  EXPECT_EQ(next.rc, 0) << next.err;
}

}  // namespace
}  // namespace payquill::tools
