#include "index/index_semaphore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "index/ndx_test_support.h"

namespace payquill {
namespace {

SemaphoreOptions Quick() {
  SemaphoreOptions o;
  o.timeoutTicks = 18;  // about one second
  o.lockAttempts = 50;
  o.pauseMicroseconds = 1000;
  return o;
}

std::unique_ptr<IndexSemaphore> Make(const std::string& path) {
  return std::make_unique<IndexSemaphore>(
      platform::Env::Default(), path, Quick(), [] { return true; }, [] {});
}

SemaphoreRecord ReadFile(const std::string& path) {
  std::unique_ptr<platform::File> f;
  EXPECT_EQ(platform::Env::Default().OpenFile(path, {platform::Access::kReadOnly}, &f), 0);
  std::array<std::uint8_t, 4> b{};
  f->ReadAt(0, b);
  return DecodeSemaphoreRecord(b);
}

TEST(IndexSemaphoreTest, RecordBytesAndFileName) {
  std::array<std::uint8_t, 4> b;
  EncodeSemaphoreRecord({2, 1, 0x0304}, b);
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{2, 1, 4, 3}));
  EXPECT_EQ(SemaphoreFileName("/d/checks.DBF"), "/d/checks.@S@");
}

TEST(IndexSemaphoreTest, FirstLoginCreatesLastLogoutDeletes) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  auto b = Make(path);
  ASSERT_TRUE(a->Login().ok());
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
  EXPECT_EQ(ReadFile(path).logins, 1);
  ASSERT_TRUE(b->Login().ok());
  EXPECT_EQ(ReadFile(path).logins, 2);
  ASSERT_TRUE(a->Logout().ok());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(path).logins, 1);
  ASSERT_TRUE(b->Logout().ok());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IndexSemaphoreTest, NestedReadBracketsCountOnce) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  ASSERT_TRUE(a->Login().ok());
  ASSERT_TRUE(a->IncRead().ok());
  ASSERT_TRUE(a->IncRead().ok());
  EXPECT_EQ(ReadFile(path).activity, 1);
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_EQ(ReadFile(path).activity, 1);
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_EQ(ReadFile(path).activity, 0);
  const IndexStatus s = a->DecRead();
  EXPECT_EQ(s.code, 254);
  EXPECT_EQ(s.message, "Unbalanced IncRead/DecRead for semaphore file: " + path + " DECREAD");
}

// Settled: inside a bracket (no other writer can be active) and the change counter taken
// since the bracket began. Outside brackets nothing this program read can be trusted.
TEST(IndexSemaphoreTest, SettledOnlyInsideABracketAfterTheCounterWasTaken) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  auto other = Make(path);
  ASSERT_TRUE(a->Login().ok());
  ASSERT_TRUE(other->Login().ok());
  bool changed = false;
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  EXPECT_FALSE(a->quiet());
  EXPECT_FALSE(a->settled());

  ASSERT_TRUE(a->IncRead().ok());
  EXPECT_TRUE(a->quiet());
  EXPECT_FALSE(a->settled());
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  EXPECT_FALSE(changed);
  EXPECT_TRUE(a->settled());
  ASSERT_TRUE(a->IncRead().ok());  // nested
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_TRUE(a->settled());
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_FALSE(a->settled());

  // Another program writes between two brackets: the next bracket sees the change.
  ASSERT_TRUE(other->Lock().ok());
  ASSERT_TRUE(other->Unlock().ok());
  ASSERT_TRUE(a->IncRead().ok());
  EXPECT_FALSE(a->settled());
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  EXPECT_TRUE(changed);
  EXPECT_TRUE(a->settled());
  ASSERT_TRUE(a->DecRead().ok());

  // The lock bracket is quiet too; this program's own change is seen as its own.
  ASSERT_TRUE(a->Lock().ok());
  EXPECT_FALSE(a->settled());
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  EXPECT_FALSE(changed);
  EXPECT_TRUE(a->settled());
  ASSERT_TRUE(a->Unlock().ok());
  EXPECT_FALSE(a->settled());
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  EXPECT_FALSE(changed);
  ASSERT_TRUE(other->TakeChange(&changed).ok());
  EXPECT_TRUE(changed);

  // A reader that also writes stays settled after its write.
  ASSERT_TRUE(a->IncRead().ok());
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  ASSERT_TRUE(a->Lock().ok());
  ASSERT_TRUE(a->Unlock().ok());
  EXPECT_TRUE(a->settled());
  ASSERT_TRUE(a->TakeChange(&changed).ok());
  EXPECT_FALSE(changed);
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_FALSE(a->settled());
  EXPECT_EQ(ReadFile(path).activity, 0);
  EXPECT_EQ(ReadFile(path).changeCounter, 3);
}

TEST(IndexSemaphoreTest, WriterBumpsTheChangeCounterOthersSeeIt) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto writer = Make(path);
  auto reader = Make(path);
  ASSERT_TRUE(writer->Login().ok());
  ASSERT_TRUE(reader->Login().ok());
  ASSERT_TRUE(writer->Lock().ok());
  EXPECT_EQ(ReadFile(path).activity, 1);
  ASSERT_TRUE(writer->Lock().ok());  // nested: no change
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_EQ(ReadFile(path).changeCounter, 0);
  ASSERT_TRUE(writer->Unlock().ok());
  const SemaphoreRecord r = ReadFile(path);
  EXPECT_EQ(r.changeCounter, 1);
  EXPECT_EQ(r.activity, 0);
  bool changed = false;
  ASSERT_TRUE(reader->TakeChange(&changed).ok());
  EXPECT_TRUE(changed);
  ASSERT_TRUE(reader->TakeChange(&changed).ok());
  EXPECT_FALSE(changed);
  ASSERT_TRUE(writer->TakeChange(&changed).ok());
  EXPECT_FALSE(changed);  // its own change
  EXPECT_EQ(writer->Unlock().code, 254);
}

TEST(IndexSemaphoreTest, WriterWaitsForAReaderAndTimesOut) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto writer = Make(path);
  auto reader = Make(path);
  ASSERT_TRUE(writer->Login().ok());
  ASSERT_TRUE(reader->Login().ok());
  ASSERT_TRUE(reader->IncRead().ok());
  const IndexStatus s = writer->Lock();
  EXPECT_EQ(s.code, 1202);
  EXPECT_EQ(s.message, "1 second timeout, cannot read: " + path +
                           "\r\nPossible cause: Other user's program has terminated "
                           "abnormally.\r\nCure: Log all users of this application off the "
                           "network,\r\nthen delete " +
                           path);
  ASSERT_TRUE(reader->DecRead().ok());
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
}

TEST(IndexSemaphoreTest, OwnReadBracketDoesNotBlockOwnWriter) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  ASSERT_TRUE(a->Login().ok());
  ASSERT_TRUE(a->IncRead().ok());
  ASSERT_TRUE(a->Lock().ok());
  ASSERT_TRUE(a->Unlock().ok());
  EXPECT_EQ(ReadFile(path).activity, 1);
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_EQ(ReadFile(path).activity, 0);
}

// Runs `body` in a child process that ends (without logging out) when it returns; its
// exit status. The body leaks what it logs in (Ended), as a killed program would.
IndexSemaphore& Ended(std::unique_ptr<IndexSemaphore> s) { return *s.release(); }

template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body() ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another program that stays logged in (inside a read bracket when `reading`) until Finish.
class LivingProgram {
 public:
  LivingProgram(const std::string& path, bool reading) {
    int up[2];
    int down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      auto s = Make(path);
      const bool ok = s->Login().ok() && (!reading || s->IncRead().ok());
      char c = ok ? 'y' : 'n';
      (void)!write(up[1], &c, 1);
      (void)!read(down[0], &c, 1);  // until the parent says so
      if (reading) s->DecRead();
      _exit(s->Logout().ok() ? 0 : 1);
    }
    close(up[1]);
    close(down[0]);
    release_ = down[1];
    char c = 'n';
    EXPECT_EQ(read(up[0], &c, 1), 1);
    close(up[0]);
    ready_ = c == 'y';
  }
  ~LivingProgram() { Finish(); }
  bool ready() const { return ready_; }
  int Finish() {
    if (pid_ <= 0) return status_;
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = 0;
  int release_ = -1;
  bool ready_ = false;
  int status_ = -1;
};

TEST(IndexSemaphoreTest, ActivityOfAnEndedProgramIsNotWaitedFor) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  struct Case {
    const char* what;
    bool (*body)(IndexSemaphore&);
  };
  const Case cases[] = {
      {"ended inside a read bracket", [](IndexSemaphore& s) { return s.IncRead().ok(); }},
      {"ended inside the lock bracket", [](IndexSemaphore& s) { return s.Lock().ok(); }},
      {"ended in both", [](IndexSemaphore& s) { return s.IncRead().ok() && s.Lock().ok(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A living reader elsewhere keeps the file and its own count through all of it.
    LivingProgram other(path, false);
    ASSERT_TRUE(other.ready());
    ASSERT_EQ(InChild([&] {
                IndexSemaphore& s = Ended(Make(path));
                return s.Login().ok() && c.body(s);
              }),
              0);
    EXPECT_EQ(ReadFile(path).logins, 2);
    EXPECT_GE(ReadFile(path).activity, 1);
    auto writer = Make(path);
    ASSERT_TRUE(writer->Login().ok());
    const IndexStatus s = writer->Lock();
    ASSERT_TRUE(s.ok()) << s.message;  // at once: the timeout would give 1202
    ASSERT_TRUE(writer->Unlock().ok());
    EXPECT_EQ(ReadFile(path).activity, 0);
    ASSERT_TRUE(writer->Logout().ok());
    EXPECT_EQ(other.Finish(), 0);
    // The last living program out removes the file, whatever the ended one left counted.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(IndexSemaphoreTest, LivingReaderIsStillWaitedFor) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  LivingProgram reader(path, true);
  ASSERT_TRUE(reader.ready());
  auto writer = Make(path);
  ASSERT_TRUE(writer->Login().ok());
  EXPECT_EQ(writer->Lock().code, 1202);
  EXPECT_EQ(reader.Finish(), 0);
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  ASSERT_TRUE(writer->Logout().ok());
}

TEST(IndexSemaphoreTest, LoginsOfEndedProgramsAreNotCounted) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  // The second finds the first gone and counts itself alone.
  ASSERT_EQ(InChild([&] { return Ended(Make(path)).Login().ok(); }), 0);
  ASSERT_EQ(InChild([&] { return Ended(Make(path)).Login().ok(); }), 0);
  EXPECT_EQ(ReadFile(path).logins, 1);
  auto a = Make(path);
  ASSERT_TRUE(a->Login().ok());
  EXPECT_EQ(ReadFile(path).logins, 1);
  ASSERT_TRUE(a->Logout().ok());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IndexSemaphoreTest, EmptyOrShortFileIsRecreatedWhenNobodyElseHoldsIt) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  for (const std::string& content : {std::string(), std::string("\x01\x00", 2)}) {
    SCOPED_TRACE(content.size());
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f << content;
    }
    // With another program logged in, the file cannot be trusted nor started afresh: an
    // error at once, never a wait.
    {
      LivingProgram other(path, false);
      ASSERT_TRUE(other.ready());
      std::filesystem::resize_file(path, content.size());
      auto b = Make(path);
      const IndexStatus refused = b->Login();
      EXPECT_EQ(refused.code, 30);
      EXPECT_NE(refused.message.find("Damaged"), std::string::npos) << refused.message;
      other.Finish();
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f << content;
    }
    auto a = Make(path);
    const IndexStatus s = a->Login();
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    EXPECT_EQ(ReadFile(path).logins, 1);
    ASSERT_TRUE(a->Lock().ok());
    ASSERT_TRUE(a->Unlock().ok());
    ASSERT_TRUE(a->Logout().ok());
  }
}

// The bracket checker follows the brackets: open ones are reported at rest, closed ones not,
// and nothing is reported between operations of a balanced sequence.
TEST(IndexSemaphoreTest, CheckerReportsBracketsLeftOpen) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  const auto atRest = [&] { return a->CheckInvariants(/*atRest=*/true); };
  EXPECT_TRUE(atRest().empty());
  ASSERT_TRUE(a->Login().ok());
  EXPECT_TRUE(atRest().empty());
  struct Step {
    const char* name;
    std::function<IndexStatus()> op;
    bool open;  // a bracket is open after the step
  };
  const std::vector<Step> steps = {
      {"IncRead", [&] { return a->IncRead(); }, true},
      {"nested IncRead", [&] { return a->IncRead(); }, true},
      {"Lock inside the read bracket", [&] { return a->Lock(); }, true},
      {"Unlock", [&] { return a->Unlock(); }, true},
      {"DecRead", [&] { return a->DecRead(); }, true},
      {"outer DecRead", [&] { return a->DecRead(); }, false},
      {"Lock", [&] { return a->Lock(); }, true},
      {"Unlock", [&] { return a->Unlock(); }, false},
      {"unbalanced Unlock", [&] { return a->Unlock(); }, false},
  };
  for (const Step& step : steps) {
    step.op();
    EXPECT_TRUE(a->CheckInvariants(/*atRest=*/false).empty()) << step.name;
    EXPECT_EQ(atRest().empty(), !step.open) << step.name;
  }
  ASSERT_TRUE(a->IncRead().ok());
  ASSERT_TRUE(a->Logout().ok());  // logging out ends every bracket
  EXPECT_TRUE(atRest().empty());
}

}  // namespace
}  // namespace payquill
