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

std::unique_ptr<IndexSemaphore> Make(const std::string& path,
                                     platform::Env& env = platform::Env::Default()) {
  return std::make_unique<IndexSemaphore>(
      env, path, Quick(), [] { return true; }, [] {});
}

// The real files, with a clock that moves only when told to (milliseconds).
class StoppedClockEnv : public platform::EnvWrapper {
 public:
  StoppedClockEnv() : EnvWrapper(platform::Env::Default()) {}
  std::uint64_t TickCount() override { return now_; }
  void Advance(std::uint64_t ms) { now_ += ms; }

 private:
  std::uint64_t now_ = 1000;
};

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

// A read bracket opened and closed inside this program's own lock bracket keeps the
// semaphore lock the writer holds: nobody else can enter or write until the writer leaves.
TEST(IndexSemaphoreTest, ReadBracketInsideOwnLockBracketKeepsTheLock) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  ASSERT_TRUE(a->Login().ok());
  std::unique_ptr<platform::File> probe;
  ASSERT_EQ(platform::Env::Default().OpenFile(
                path, {platform::Access::kReadWrite, platform::Share::kDenyNone}, &probe),
            0);
  const auto lockedElsewhere = [&] {
    bool held = false;
    EXPECT_EQ(probe->RangeLockedElsewhere(1, 4, &held), 0);
    return held;
  };
  ASSERT_TRUE(a->Lock().ok());
  ASSERT_TRUE(a->IncRead().ok());
  EXPECT_TRUE(lockedElsewhere());
  EXPECT_EQ(ReadFile(path).activity, 2);
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_TRUE(lockedElsewhere());
  EXPECT_EQ(ReadFile(path).activity, 1);
  ASSERT_TRUE(a->Unlock().ok());
  EXPECT_FALSE(lockedElsewhere());
  const SemaphoreRecord r = ReadFile(path);
  EXPECT_EQ(r.activity, 0);
  EXPECT_EQ(r.changeCounter, 1);
  probe->Close();
  ASSERT_TRUE(a->Logout().ok());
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

TEST(IndexSemaphoreTest, OnlyLocalFileSystemsAreCoherent) {
  const struct {
    std::uint64_t type;
    bool coherent;
  } cases[] = {
      {0xEF53, true},       // ext2/3/4
      {0x58465342, true},   // xfs
      {0x9123683E, true},   // btrfs
      {0x01021994, true},   // tmpfs
      {0x6969, false},      // nfs
      {0xFF534D42, false},  // cifs
      {0xFE534D42, false},  // smb2
      {0x65735546, false},  // fuse
      {0x794C7630, false},  // overlay
      {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CoherentFileSystem(c.type), c.coherent) << c.type;
}

// Files that say they are on another file system type (statfs f_type).
class TypedEnv : public platform::EnvWrapper {
 public:
  TypedEnv(platform::Env& target, std::uint64_t type) : EnvWrapper(target), type_(type) {}
  int OpenFile(const std::string& path, const platform::OpenOptions& options,
               std::unique_ptr<platform::File>* out) override {
    const int rc = EnvWrapper::OpenFile(path, options, out);
    if (rc == 0) *out = std::make_unique<TypedFile>(std::move(*out), type_);
    return rc;
  }

 private:
  class TypedFile final : public platform::FileWrapper {
   public:
    TypedFile(std::unique_ptr<platform::File> base, std::uint64_t type)
        : FileWrapper(std::move(base)), type_(type) {}
    int FileSystemType(std::uint64_t* type) override {
      *type = type_;
      return 0;
    }

   private:
    std::uint64_t type_;
  };
  std::uint64_t type_;
};

// Network and user-space file systems keep counted read brackets: their locks are what
// makes a client see the others' writes. So does a program told to count every reader.
TEST(IndexSemaphoreTest, NonLocalFileSystemTakesCountedReadBrackets) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  const struct {
    const char* what;
    std::uint64_t type;
    bool allowed;
    bool optimistic;
  } cases[] = {
      {"nfs", 0x6969, true, false},
      {"cifs", 0xFF534D42, true, false},
      {"fuse", 0x65735546, true, false},
      {"ext4", 0xEF53, true, true},
      {"ext4, counted readers asked for", 0xEF53, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TypedEnv env(platform::Env::Default(), c.type);
    SemaphoreOptions options = Quick();
    options.optimisticReads = c.allowed;
    IndexSemaphore s(
        env, path, options, [] { return true; }, [] {});
    ASSERT_TRUE(s.Login().ok());
    EXPECT_EQ(s.optimisticReads(), c.optimistic);
    bool begun = false;
    ASSERT_TRUE(s.BeginOptimisticRead(&begun).ok());
    EXPECT_EQ(begun, c.optimistic);
    if (begun) {
      bool valid = false;
      ASSERT_TRUE(s.EndOptimisticRead(&valid).ok());
      EXPECT_TRUE(valid);
    }
    // The counted bracket still works, and counts.
    ASSERT_TRUE(s.IncRead().ok());
    EXPECT_EQ(ReadFile(path).activity, 1);
    ASSERT_TRUE(s.DecRead().ok());
    ASSERT_TRUE(s.Logout().ok());
  }
}

// A reader and a writer logged in to one semaphore file (two open files, whose locks conflict
// as two programs' do), and the reader's optimistic brackets as calls that check the status.
// Their clock stands still unless a test moves it.
struct ReaderAndWriter {
  explicit ReaderAndWriter(const std::string& path)
      : reader(Make(path, clock)), writer(Make(path, clock)) {
    EXPECT_TRUE(reader->Login().ok());
    EXPECT_TRUE(writer->Login().ok());
  }
  bool Begin() {
    bool begun = false;
    EXPECT_TRUE(reader->BeginOptimisticRead(&begun).ok());
    return begun;
  }
  bool End() {
    bool valid = false;
    EXPECT_TRUE(reader->EndOptimisticRead(&valid).ok());
    EXPECT_TRUE(reader->CheckInvariants(/*atRest=*/true).empty());
    return valid;
  }
  bool ChangeSeen() {
    bool changed = false;
    EXPECT_TRUE(reader->TakeChange(&changed).ok());
    return changed;
  }
  StoppedClockEnv clock;
  std::unique_ptr<IndexSemaphore> reader;
  std::unique_ptr<IndexSemaphore> writer;
};

// An optimistic read bracket (two semaphores: two open files, whose locks conflict as two
// programs' do) is valid only when no writer was inside at its end and none left since it
// began; a writer never waits for it; activity in the record makes it a counted one.
TEST(IndexSemaphoreTest, OptimisticReadIsValidOnlyWhenNoWriterCameBetween) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  ReaderAndWriter rw(path);
  auto& reader = rw.reader;
  auto& writer = rw.writer;
  ASSERT_TRUE(reader->loggedIn() && writer->loggedIn());
  if (!reader->optimisticReads()) GTEST_SKIP() << "the temporary folder is not on a local disk";
  const auto begin = [&] { return rw.Begin(); };
  const auto end = [&] { return rw.End(); };
  const auto changeSeen = [&] { return rw.ChangeSeen(); };
  ASSERT_FALSE(changeSeen());

  ASSERT_TRUE(begin());
  EXPECT_TRUE(reader->quiet());
  EXPECT_FALSE(reader->settled());
  EXPECT_FALSE(changeSeen());
  EXPECT_TRUE(reader->settled());  // cached nodes serve inside it
  EXPECT_TRUE(end());
  EXPECT_FALSE(reader->quiet());
  EXPECT_EQ(ReadFile(path).activity, 0);  // it never counted itself

  // A writer inside at the end: the writer did not wait for the reader.
  ASSERT_TRUE(begin());
  ASSERT_TRUE(writer->Lock().ok());
  EXPECT_FALSE(end());
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_TRUE(changeSeen());

  // A writer that came and went: the counter moved.
  ASSERT_TRUE(begin());
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_FALSE(end());
  EXPECT_TRUE(changeSeen());

  // A writer that entered and left before it began: valid, and the change is seen in it.
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  ASSERT_TRUE(begin());
  EXPECT_TRUE(changeSeen());
  EXPECT_TRUE(end());
  EXPECT_FALSE(changeSeen());

  // A writer that ended inside its bracket while the reader read: the counter never moved,
  // yet the bracket is not valid and what was read in it is dropped.
  ASSERT_TRUE(begin());
  ASSERT_EQ(InChild([&] {
              IndexSemaphore& s = Ended(Make(path));
              return s.Login().ok() && s.Lock().ok();
            }),
            0);
  EXPECT_FALSE(end());
  EXPECT_TRUE(changeSeen());  // outside a bracket: the ended writer's activity is dropped too
  EXPECT_EQ(ReadFile(path).activity, 0);
  EXPECT_FALSE(changeSeen());
  // Such activity found at the start makes the reader take a counted bracket, which drops it
  // and moves the counter (the ended writer may have written nodes after its last mark).
  ASSERT_EQ(InChild([&] {
              IndexSemaphore& s = Ended(Make(path));
              return s.Login().ok() && s.Lock().ok();
            }),
            0);
  const std::uint16_t beforeDrop = ReadFile(path).changeCounter;
  EXPECT_FALSE(begin());
  ASSERT_TRUE(reader->IncRead().ok());
  EXPECT_EQ(ReadFile(path).activity, 1);
  EXPECT_EQ(ReadFile(path).changeCounter, beforeDrop + 1);
  ASSERT_TRUE(reader->DecRead().ok());
  EXPECT_TRUE(changeSeen());
  ASSERT_TRUE(begin());
  EXPECT_TRUE(end());

  // A counted reader elsewhere: no optimistic bracket (its writer could come at any time).
  // The last bracket was valid and found nothing moved, so this one skips the first read:
  // it finds the reader's activity at its end, and the next one reads first.
  ASSERT_TRUE(writer->IncRead().ok());
  ASSERT_TRUE(begin());
  EXPECT_FALSE(end());
  EXPECT_FALSE(begin());
  EXPECT_FALSE(reader->quiet());
  ASSERT_TRUE(writer->DecRead().ok());
  // Nor inside one of this program's own counted brackets.
  ASSERT_TRUE(reader->IncRead().ok());
  EXPECT_FALSE(begin());
  ASSERT_TRUE(reader->DecRead().ok());

  // This program's own writer inside it spoils it.
  ASSERT_TRUE(begin());
  ASSERT_TRUE(reader->Lock().ok());
  ASSERT_TRUE(reader->Unlock().ok());
  EXPECT_FALSE(end());

  // After a valid bracket that found the counter as last seen, the next one skips the first
  // read and is checked at its end against the counter last seen. Each way a writer can
  // have been there since makes it not valid, and what was read in it is dropped.
  const auto settle = [&] {  // a bracket that reads first, valid, nothing moved in it
    ASSERT_TRUE(begin());
    changeSeen();
    EXPECT_TRUE(end());
    EXPECT_FALSE(changeSeen());
  };
  settle();
  // A writer that came and went before it began: not known inside, found at the end.
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  ASSERT_TRUE(begin());
  EXPECT_FALSE(changeSeen());  // it read nothing at its start
  EXPECT_FALSE(end());
  EXPECT_TRUE(changeSeen());
  settle();
  // A writer inside when it began (a bracket reading first would not begin) and gone by the end.
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(begin());
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_FALSE(end());
  EXPECT_TRUE(changeSeen());
  settle();
  // A writer that ended inside its bracket before it began: the counter never moved, the
  // activity stays, and the counted bracket after it drops that activity.
  ASSERT_EQ(InChild([&] {
              IndexSemaphore& s = Ended(Make(path));
              return s.Login().ok() && s.Lock().ok();
            }),
            0);
  ASSERT_TRUE(begin());
  EXPECT_FALSE(end());
  ASSERT_TRUE(reader->IncRead().ok());
  EXPECT_EQ(ReadFile(path).activity, 1);
  ASSERT_TRUE(reader->DecRead().ok());
  EXPECT_TRUE(changeSeen());
  settle();
  // Nobody came: valid, again and again.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(begin());
    EXPECT_FALSE(changeSeen());
    EXPECT_TRUE(end());
  }
  // One that read first and found the counter moved makes the next one read first too (a
  // writer inside: it does not begin).
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  ASSERT_TRUE(begin());
  EXPECT_FALSE(end());
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  ASSERT_TRUE(begin());
  EXPECT_TRUE(changeSeen());
  EXPECT_TRUE(end());
  ASSERT_TRUE(writer->Lock().ok());
  EXPECT_FALSE(begin());
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_TRUE(changeSeen());

  EXPECT_EQ(reader->optimisticValid(), 10u);
  EXPECT_EQ(reader->optimisticNotValid(), 9u);
  ASSERT_TRUE(writer->Logout().ok());
  ASSERT_TRUE(reader->Logout().ok());
}

// The presence and activity slots (see index_semaphore.cc).
constexpr std::uint64_t kSlots = std::uint64_t{1} << 22;
constexpr std::uint64_t kPresenceBase = std::uint64_t{2} << 32;

// A program of the older kind, by hand: it holds its presence slot exclusively, writes the
// record in one write, and does not move the counter when it logs out.
class OlderProgram {
 public:
  explicit OlderProgram(const std::string& path) {
    EXPECT_EQ(platform::Env::Default().OpenFile(
                  path, {platform::Access::kReadWrite, platform::Share::kDenyNone}, &file_),
              0);
    EXPECT_EQ(file_->LockRange(kPresenceBase + 7, 1), 0);
    Change([](SemaphoreRecord& r) { ++r.logins; });
  }
  ~OlderProgram() {
    Change([](SemaphoreRecord& r) { --r.logins; });
    file_->Close();
  }
  platform::File& file() { return *file_; }
  void Write(const SemaphoreRecord& r) {
    std::array<std::uint8_t, 4> b;
    EncodeSemaphoreRecord(r, b);
    EXPECT_EQ(file_->WriteAt(0, b).count, 4u);
  }
  SemaphoreRecord Read() {
    std::array<std::uint8_t, 4> b{};
    EXPECT_EQ(file_->ReadAt(0, b).count, 4u);
    return DecodeSemaphoreRecord(b);
  }

 private:
  template <typename F>
  void Change(F change) {
    EXPECT_EQ(file_->LockRange(1, 4), 0);
    SemaphoreRecord r = Read();
    change(r);
    Write(r);
    EXPECT_EQ(file_->UnlockRange(1, 4), 0);
  }
  std::unique_ptr<platform::File> file_;
};

// Where a bracket may end with one load of the mapped record and no system call, every way a
// writer can have come still makes it not valid, and an older program logged in (whose
// leaving write can be seen half done) takes the lock test back.
TEST(IndexSemaphoreTest, BracketsEndWithoutASystemCallOnlyAmongProgramsOfThisKind) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  ReaderAndWriter rw(path);
  auto& reader = rw.reader;
  auto& writer = rw.writer;
  ASSERT_TRUE(reader->loggedIn() && writer->loggedIn());
  if (!reader->optimisticReads()) GTEST_SKIP() << "the temporary folder is not on a local disk";
#if !defined(__x86_64__) && !defined(__i386__)
  GTEST_SKIP() << "brackets end without a system call only where stores are seen in order";
#endif
  const auto begin = [&] { return rw.Begin(); };
  const auto end = [&] { return rw.End(); };
  const auto changeSeen = [&] { return rw.ChangeSeen(); };
  // Brackets with nothing moving until one ends without a system call (at most `tries`);
  // whether one did.
  const auto lockFreeWithin = [&](int tries) {
    for (int i = 0; i < tries; ++i) {
      const std::uint64_t before = reader->optimisticLockFree();
      if (!begin()) return false;
      changeSeen();
      if (!end()) return false;
      if (reader->optimisticLockFree() == before + 1) return true;
    }
    return false;
  };
  // Checked at login, when the writer was not logged in yet: checked again once the table
  // has been quiet a while.
  ASSERT_TRUE(lockFreeWithin(40));

  // A writer inside at the end; one that came and went; one that ended inside; a counted
  // reader elsewhere; this program's own writer.
  ASSERT_TRUE(begin());
  ASSERT_TRUE(writer->Lock().ok());
  EXPECT_FALSE(end());
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_TRUE(changeSeen());
  ASSERT_TRUE(lockFreeWithin(40));  // checked again once the table was quiet a while

  ASSERT_TRUE(begin());
  ASSERT_TRUE(writer->Lock().ok());
  ASSERT_TRUE(writer->Unlock().ok());
  EXPECT_FALSE(end());
  EXPECT_TRUE(changeSeen());
  ASSERT_TRUE(lockFreeWithin(40));

  ASSERT_TRUE(begin());
  ASSERT_EQ(InChild([&] {
              IndexSemaphore& s = Ended(Make(path));
              return s.Login().ok() && s.Lock().ok();
            }),
            0);
  EXPECT_FALSE(end());
  EXPECT_TRUE(changeSeen());
  ASSERT_TRUE(lockFreeWithin(40));

  ASSERT_TRUE(begin());
  ASSERT_TRUE(writer->IncRead().ok());
  EXPECT_FALSE(end());
  ASSERT_TRUE(writer->DecRead().ok());
  ASSERT_TRUE(lockFreeWithin(40));

  ASSERT_TRUE(begin());
  ASSERT_TRUE(reader->Lock().ok());
  ASSERT_TRUE(reader->Unlock().ok());
  EXPECT_FALSE(end());
  ASSERT_TRUE(lockFreeWithin(3));  // its own write carried the check over

  // Another program of this kind logs in, then out (moving the counter).
  {
    auto third = Make(path);
    ASSERT_TRUE(third->Login().ok());
    ASSERT_TRUE(begin());
    EXPECT_TRUE(end());  // valid, by the lock test: the login count differs from the check
    ASSERT_TRUE(lockFreeWithin(40));
    ASSERT_TRUE(third->Logout().ok());
    ASSERT_TRUE(begin());
    EXPECT_FALSE(end());
    EXPECT_TRUE(changeSeen());
    ASSERT_TRUE(lockFreeWithin(40));
  }

  const std::uint64_t notValid = reader->optimisticNotValid();
  // An older program logs in: it sees this kind's slots taken, and brackets go back to the
  // lock test. Its writer's leaving write seen half done (activity 0, counter not yet moved)
  // while it still holds the lock does not pass for "nobody came".
  {
    OlderProgram older(path);
    EXPECT_EQ(older.file().LockRange(kPresenceBase, kSlots), 33);
    EXPECT_FALSE(lockFreeWithin(100));  // checked again after 32: an older program
    EXPECT_EQ(reader->optimisticNotValid(), notValid);
    ASSERT_TRUE(begin());
    EXPECT_EQ(older.file().LockRange(1, 4), 0);
    SemaphoreRecord r = older.Read();
    ++r.activity;
    older.Write(r);
    --r.activity;
    older.Write(r);  // the moment of the half-done leaving write
    EXPECT_FALSE(end());
    ++r.changeCounter;
    older.Write(r);
    EXPECT_EQ(older.file().UnlockRange(1, 4), 0);
    EXPECT_TRUE(changeSeen());
    EXPECT_FALSE(lockFreeWithin(100));
    // An older program logged in from before this program's check, too.
    auto late = Make(path);
    ASSERT_TRUE(late->Login().ok());
    ASSERT_TRUE(late->Lock().ok());
    ASSERT_TRUE(late->Unlock().ok());
    ASSERT_TRUE(late->Logout().ok());
    EXPECT_FALSE(lockFreeWithin(100));
  }
  // Gone: after finding an older program a reader checks again only now and then (every
  // 4096 quiet brackets), and then finds only this kind.
  EXPECT_TRUE(lockFreeWithin(4200));
  ASSERT_TRUE(writer->Logout().ok());
  ASSERT_TRUE(reader->Logout().ok());
}

// The change counter is 16 bits: after 65,536 writes it is back where it was. A sight of it
// vouches for a later one only within 50 ms, which no program can fill with that many writes.
TEST(IndexSemaphoreTest, ASightOfTheCounterVouchesOnlyForALittleWhile) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  ReaderAndWriter rw(path);
  auto& reader = rw.reader;
  ASSERT_TRUE(reader->loggedIn() && rw.writer->loggedIn());
  if (!reader->optimisticReads()) GTEST_SKIP() << "the temporary folder is not on a local disk";
  const auto settle = [&] {  // two valid brackets with nothing moved: the next skips its read
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(rw.Begin());
      rw.ChangeSeen();
      ASSERT_TRUE(rw.End());
    }
  };
  settle();
  // Within the time, nothing is read again.
  rw.clock.Advance(50);
  ASSERT_TRUE(rw.Begin());
  EXPECT_FALSE(rw.ChangeSeen());
  EXPECT_TRUE(rw.End());
  // Longer: the other program may have written 65,536 times. The bracket reads the record
  // first and what this program holds is read again.
  rw.clock.Advance(51);
  ASSERT_TRUE(rw.Begin());
  EXPECT_TRUE(rw.ChangeSeen());
  EXPECT_TRUE(rw.End());
  EXPECT_FALSE(rw.ChangeSeen());
  // A bracket that lasted longer than that is not valid.
  settle();
  ASSERT_TRUE(rw.Begin());
  rw.clock.Advance(51);
  EXPECT_FALSE(rw.End());
  EXPECT_TRUE(rw.ChangeSeen());
  // A counted bracket after such a wait sees a change too.
  settle();
  rw.clock.Advance(51);
  ASSERT_TRUE(reader->IncRead().ok());
  EXPECT_TRUE(rw.ChangeSeen());
  EXPECT_FALSE(rw.ChangeSeen());
  ASSERT_TRUE(reader->DecRead().ok());
#if defined(__x86_64__) || defined(__i386__)
  // The check that lets brackets end without a system call lapses the same way, and is made
  // again once the table has been quiet a while.
  const auto lockFreeNow = [&] {
    const std::uint64_t before = reader->optimisticLockFree();
    EXPECT_TRUE(rw.Begin());
    rw.ChangeSeen();
    EXPECT_TRUE(rw.End());
    return reader->optimisticLockFree() == before + 1;
  };
  settle();
  bool lockFree = false;
  for (int i = 0; i < 40 && !lockFree; ++i) lockFree = lockFreeNow();
  ASSERT_TRUE(lockFree);
  rw.clock.Advance(51);
  EXPECT_FALSE(lockFreeNow());  // read first, checked with the lock test
  EXPECT_FALSE(lockFreeNow());
  lockFree = false;
  for (int i = 0; i < 40 && !lockFree; ++i) lockFree = lockFreeNow();
  EXPECT_TRUE(lockFree);
#endif
}

// Files whose writes are recorded (offset, bytes), for the order of the record's writes.
class RecordingEnv : public platform::EnvWrapper {
 public:
  using Writes = std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>>;
  explicit RecordingEnv(platform::Env& target) : EnvWrapper(target) {}
  int OpenFile(const std::string& path, const platform::OpenOptions& options,
               std::unique_ptr<platform::File>* out) override {
    const int rc = EnvWrapper::OpenFile(path, options, out);
    if (rc == 0) *out = std::make_unique<RecordingFile>(std::move(*out), &writes_);
    return rc;
  }
  Writes& writes() { return writes_; }

 private:
  class RecordingFile final : public platform::FileWrapper {
   public:
    RecordingFile(std::unique_ptr<platform::File> base, Writes* writes)
        : FileWrapper(std::move(base)), writes_(writes) {}
    platform::IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
      writes_->emplace_back(offset, std::vector<std::uint8_t>(data.begin(), data.end()));
      return FileWrapper::WriteAt(offset, data);
    }

   private:
    Writes* writes_;
  };
  Writes writes_;
};

// Every record write whose activity goes down while another byte changes is made in two:
// the other bytes first (with the activity as it was), then the activity byte alone. Writes
// that only raise activity, or change nothing else, stay one write.
TEST(IndexSemaphoreTest, ActivityFallsOnlyAfterTheCounterMoved) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  RecordingEnv env(platform::Env::Default());
  IndexSemaphore s(
      env, path, Quick(), [] { return true; }, [] {});
  auto other = Make(path);
  ASSERT_TRUE(other->Login().ok());
  ASSERT_TRUE(s.Login().ok());
  using W = RecordingEnv::Writes::value_type;
  const auto step = [&](const char* what, auto action, RecordingEnv::Writes expected) {
    SCOPED_TRACE(what);
    env.writes().clear();
    ASSERT_TRUE(action().ok());
    EXPECT_EQ(env.writes(), expected);
  };
  // Login count 2, counter 0.
  step("enter the lock bracket", [&] { return s.Lock(); }, {W{0, {2, 1, 0, 0}}});
  step("leave it", [&] { return s.Unlock(); }, {W{0, {2, 1, 1, 0}}, W{1, {0}}});
  step("enter a read bracket", [&] { return s.IncRead(); }, {W{0, {2, 1, 1, 0}}});
  step("write inside it", [&] { return s.Lock(); }, {W{0, {2, 2, 1, 0}}});
  step("leave the write", [&] { return s.Unlock(); }, {W{0, {2, 2, 2, 0}}, W{1, {1}}});
  step("leave the read bracket", [&] { return s.DecRead(); }, {W{0, {2, 0, 2, 0}}});
  // A program that ended inside its lock bracket: its activity is dropped (counter moved
  // first) by the next writer, which goes on at once.
  ASSERT_EQ(InChild([&] {
              IndexSemaphore& ended = Ended(Make(path));
              return ended.Login().ok() && ended.Lock().ok();
            }),
            0);
  step("a writer after an ended one", [&] { return s.Lock(); }, {W{0, {3, 1, 3, 0}}});
  step("leave", [&] { return s.Unlock(); }, {W{0, {3, 1, 4, 0}}, W{1, {0}}});
  step("log out", [&] { return s.Logout(); }, {W{0, {2, 0, 5, 0}}});
  ASSERT_TRUE(other->Logout().ok());
}

// A writer holds no activity lock of its own: its semaphore lock keeps everybody out.
TEST(IndexSemaphoreTest, WriterHoldsOnlyTheSemaphoreLock) {
  test::TempDir dir;
  const std::string path = dir.File("t.@S@");
  auto a = Make(path);
  ASSERT_TRUE(a->Login().ok());
  std::unique_ptr<platform::File> probe;
  ASSERT_EQ(platform::Env::Default().OpenFile(
                path, {platform::Access::kReadWrite, platform::Share::kDenyNone}, &probe),
            0);
  const auto activeLocks = [&] {
    // The activity slots (see index_semaphore.cc) lie beyond the presence slots.
    constexpr std::uint64_t kSlots = std::uint64_t{1} << 22;
    constexpr std::uint64_t kActiveBase = (std::uint64_t{2} << 32) + kSlots;
    bool held = false;
    EXPECT_EQ(probe->RangeLockedElsewhere(kActiveBase, kSlots, &held), 0);
    return held;
  };
  ASSERT_TRUE(a->Lock().ok());
  EXPECT_FALSE(activeLocks());
  bool semaphoreLocked = false;
  EXPECT_EQ(probe->RangeLockedElsewhere(1, 4, &semaphoreLocked), 0);
  EXPECT_TRUE(semaphoreLocked);
  ASSERT_TRUE(a->Unlock().ok());
  // A counted reader holds one, also while it writes.
  ASSERT_TRUE(a->IncRead().ok());
  EXPECT_TRUE(activeLocks());
  ASSERT_TRUE(a->Lock().ok());
  EXPECT_TRUE(activeLocks());
  ASSERT_TRUE(a->Unlock().ok());
  ASSERT_TRUE(a->DecRead().ok());
  EXPECT_FALSE(activeLocks());
  probe->Close();
  ASSERT_TRUE(a->Logout().ok());
}

}  // namespace
}  // namespace payquill
