#include "index/index_semaphore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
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

TEST(IndexSemaphoreTest, CrashedProgramsActivityGivesTheTimeoutMessage) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another program logs in, enters a read bracket and ends without logging out.
    auto s = Make(path);
    const bool ok = s->Login().ok() && s->IncRead().ok();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(path).activity, 1);
  auto writer = Make(path);
  ASSERT_TRUE(writer->Login().ok());
  const IndexStatus s = writer->Lock();
  EXPECT_EQ(s.code, 1202);
  EXPECT_NE(s.message.find("second timeout, cannot read: " + path), std::string::npos);
  ASSERT_TRUE(writer->Logout().ok());
  EXPECT_TRUE(std::filesystem::exists(path));  // the crashed program is still counted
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
