/*
 * Runs Env and File against real files: offset I/O, sharing modes, range locks, mappings,
 * directory operations and injected faults. Tests open files through the fixture's Open helper,
 * which hands back the file and its error code side by side. Conflicts are provoked inside one
 * process by opening the same path more than once, so sharing and locks must belong to the open
 * file and not to the process. A result of 0 means success, 2 a missing file, 32 a sharing
 * conflict and 33 a lock conflict.
 */
#include "platform/env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <vector>

#include "platform/fault_injection_env.h"

namespace payquill::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own. The process id and the test name keep parallel runs
// apart, and SetUp clears the directory first because a run that crashed never reached TearDown.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pq_env_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Returns the file, or null with the code in err. A caller that ignores the returned pointer
  // closes the file at the end of that statement; tests use this to create a file or to probe
  // whether an open is allowed.
  std::unique_ptr<File> Open(Env& env, const std::string& path, OpenOptions options, int* err) {
    std::unique_ptr<File> f;
    *err = env.OpenFile(path, options, &f);
    return f;
  }

  fs::path dir_;
};

const OpenOptions kCreate{Access::kReadWrite, Share::kCompat, Disposition::kCreateAlways};

TEST_F(EnvTest, WritesReadsAndTruncatesAtOffsets) {
  Env& env = Env::Default();
  int err = 0;
  auto f = Open(env, Path("a.bin"), kCreate, &err);
  ASSERT_EQ(err, 0);
  const std::vector<std::uint8_t> data{1, 2, 3, 4, 5};
  // Five bytes at offset 10 make the size 15. The read of 8 bytes from offset 9 therefore gets
  // bytes 9 to 14: back[0] comes from the gap before the data, and back[1] to back[5] hold 1 to 5.
  EXPECT_EQ(f->WriteAt(10, data).count, 5u);
  std::uint64_t size = 0;
  ASSERT_EQ(f->Size(&size), 0);
  EXPECT_EQ(size, 15u);
  std::vector<std::uint8_t> back(8);
  const IoResult r = f->ReadAt(9, back);
  EXPECT_EQ(r.count, 6u);  // stops at end of file without an error
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(back[1], 1);
  EXPECT_EQ(back[5], 5);
  ASSERT_EQ(f->Truncate(12), 0);
  ASSERT_EQ(f->Size(&size), 0);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(f->Flush(), 0);
  EXPECT_EQ(f->Close(), 0);
  // A second Close is harmless but not silent: it reports 6, the code that EBADF maps to.
  EXPECT_EQ(f->Close(), 6);
}

TEST_F(EnvTest, OpeningAMissingFileGivesFileNotFound) {
  int err = 0;
  auto f = Open(Env::Default(), Path("missing.dbf"), OpenOptions{}, &err);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(f, nullptr);
  // A missing directory gives 2 as well, because the system reports ENOENT for both cases.
  Open(Env::Default(), Path("nodir/x.dbf"), OpenOptions{}, &err);
  EXPECT_EQ(err, 2);
}

TEST_F(EnvTest, DenyAllOpenConflictsWithEveryOtherSharedOpen) {
  Env& env = Env::Default();
  int err = 0;
  // The new file is closed again at once, so the opens below conflict only with each other.
  Open(env, Path("t.dbf"), kCreate, &err);
  const OpenOptions shared{Access::kReadWrite, Share::kDenyNone, Disposition::kOpenExisting};
  const OpenOptions exclusive{Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting};

  auto a = Open(env, Path("t.dbf"), shared, &err);
  ASSERT_EQ(err, 0);
  auto b = Open(env, Path("t.dbf"), shared, &err);
  EXPECT_EQ(err, 0) << "two shared opens coexist";
  auto c = Open(env, Path("t.dbf"), exclusive, &err);
  EXPECT_EQ(err, 32);
  EXPECT_EQ(c, nullptr);
  a.reset();
  b->Close();
  c = Open(env, Path("t.dbf"), exclusive, &err);
  ASSERT_EQ(err, 0) << "closing the shared opens releases the sharing lock";
  // The conflict works in both directions: now the deny-all open came first and the shared one is
  // refused.
  Open(env, Path("t.dbf"), shared, &err);
  EXPECT_EQ(err, 32);
}

TEST_F(EnvTest, CreateAlwaysDoesNotEmptyAFileHeldDenyAll) {
  Env& env = Env::Default();
  int err = 0;
  auto holder = Open(env, Path("t.dbf"), kCreate, &err);
  const std::vector<std::uint8_t> data{9, 9, 9};
  holder->WriteAt(0, data);
  holder.reset();
  // The holder is reopened because kCreate uses Share::kCompat, while this test needs a deny-all
  // open.
  holder = Open(env, Path("t.dbf"),
                {Access::kReadWrite, Share::kDenyAll, Disposition::kOpenExisting}, &err);
  ASSERT_EQ(err, 0);
  Open(env, Path("t.dbf"), {Access::kReadWrite, Share::kDenyNone, Disposition::kCreateAlways},
       &err);
  // The sharing check has to come before the truncation. An open that emptied the file first would
  // still return 32, but the holder's three bytes would be gone.
  EXPECT_EQ(err, 32);
  EXPECT_EQ(fs::file_size(Path("t.dbf")), 3u);
}

TEST_F(EnvTest, ByteRangeLocksConflictBetweenOpenFilesNotWithinOne) {
  Env& env = Env::Default();
  int err = 0;
  auto a = Open(env, Path("l.dbf"), kCreate, &err);
  auto b = Open(env, Path("l.dbf"), OpenOptions{}, &err);
  ASSERT_EQ(err, 0);
  // The file is empty, so these offsets lie far past its end; a range can be locked without any
  // bytes being there.
  EXPECT_EQ(a->LockRange(0x40000001, 1), 0);
  EXPECT_EQ(a->LockRange(0x40000001, 1), 0) << "relocking through the same file succeeds";
  EXPECT_EQ(b->LockRange(0x40000001, 1), 33);
  EXPECT_EQ(b->LockRange(0x40000002, 1), 0);
  // Closing some other descriptor of the file does not drop a's lock.
  auto c = Open(env, Path("l.dbf"), OpenOptions{}, &err);
  // Classic POSIX record locks are dropped when the process closes any descriptor of the file, so
  // an implementation built on them would fail here.
  c.reset();
  EXPECT_EQ(b->LockRange(0x40000001, 1), 33);
  EXPECT_EQ(a->UnlockRange(0x40000001, 1), 0);
  EXPECT_EQ(b->LockRange(0x40000001, 1), 0);
}

// A shared lock conflicts only with exclusive ones; taking it over one's own exclusive lock
// converts that lock; the exclusive-only test sees through shared ones.
TEST_F(EnvTest, SharedLocksConflictOnlyWithExclusiveOnes) {
  Env& env = Env::Default();
  int err = 0;
  auto a = Open(env, Path("s.dbf"), kCreate, &err);
  auto b = Open(env, Path("s.dbf"), OpenOptions{}, &err);
  auto c = Open(env, Path("s.dbf"), OpenOptions{}, &err);
  ASSERT_EQ(err, 0);
  const auto exclusiveElsewhere = [](File& f, std::uint64_t offset, std::uint64_t length) {
    // Starting from true makes the checks that expect false fail if the call leaves the result
    // unset.
    bool held = true;
    EXPECT_EQ(f.RangeExclusivelyLockedElsewhere(offset, length, &held), 0);
    return held;
  };
  const auto anyElsewhere = [](File& f, std::uint64_t offset, std::uint64_t length) {
    bool held = true;
    EXPECT_EQ(f.RangeLockedElsewhere(offset, length, &held), 0);
    return held;
  };
  ASSERT_EQ(a->LockRange(100, 1), 0);
  EXPECT_TRUE(exclusiveElsewhere(*b, 0, 1000));
  ASSERT_EQ(a->LockRangeShared(100, 1), 0);  // converted, never free in between
  EXPECT_FALSE(exclusiveElsewhere(*b, 0, 1000));
  EXPECT_TRUE(anyElsewhere(*b, 0, 1000));
  EXPECT_FALSE(exclusiveElsewhere(*a, 0, 1000)) << "its own locks are not elsewhere";
  EXPECT_EQ(b->LockRangeShared(100, 1), 0);
  // Byte 100 is now shared by a and b, so neither b's upgrade nor c's new exclusive lock can be
  // granted.
  EXPECT_EQ(b->LockRange(100, 1), 33);
  EXPECT_EQ(c->LockRange(100, 1), 33);
  ASSERT_EQ(c->LockRange(200, 1), 0);
  EXPECT_TRUE(exclusiveElsewhere(*a, 0, 1000));
  EXPECT_EQ(a->LockRangeShared(200, 1), 33);
}

// A mapping shows every later write to the file, through any open file, at once.
TEST_F(EnvTest, AMappingShowsWritesMadeThroughOtherFiles) {
  Env& env = Env::Default();
  int err = 0;
  auto a = Open(env, Path("m.@S@"), kCreate, &err);
  ASSERT_EQ(err, 0);
  const std::array<std::uint8_t, 4> first{1, 2, 3, 4};
  ASSERT_EQ(a->WriteAt(0, first).count, 4u);
  auto b = Open(env, Path("m.@S@"), {Access::kReadOnly}, &err);
  ASSERT_EQ(err, 0);
  std::unique_ptr<FileMapping> map;
  ASSERT_EQ(b->MapForReading(4, &map), 0);
  EXPECT_EQ(map->LoadWord(0), first);
  const std::array<std::uint8_t, 2> counter{9, 8};
  // Overwrites bytes 2 and 3, so 1 2 3 4 must read as 1 2 9 8 without mapping again.
  ASSERT_EQ(a->WriteAt(2, counter).count, 2u);
  EXPECT_EQ(map->LoadWord(0), (std::array<std::uint8_t, 4>{1, 2, 9, 8}));
  b->Close();  // the mapping outlives the file
  a->Close();
  EXPECT_EQ(map->LoadWord(0), (std::array<std::uint8_t, 4>{1, 2, 9, 8}));
}

TEST_F(EnvTest, FindsDeletesAndRenamesFiles) {
  Env& env = Env::Default();
  int err = 0;
  Open(env, Path("one.ndx"), kCreate, &err);
  Open(env, Path("two.ndx"), kCreate, &err);
  Open(env, Path("three.dbf"), kCreate, &err);
  // The directory's name fits the pattern, so the count below would be 3 if directories were
  // returned.
  fs::create_directories(dir_ / "dir.ndx");
  std::vector<std::string> found;
  ASSERT_EQ(env.FindFiles(Path("*.ndx"), &found), 0);
  EXPECT_EQ(found.size(), 2u) << "directories never match";
  EXPECT_TRUE(env.FileExists(Path("three.dbf")));
  EXPECT_FALSE(env.FileExists(Path("*.txt")));
  EXPECT_EQ(env.RenameFile(Path("three.dbf"), Path("four.dbf")), 0);
  EXPECT_FALSE(env.FileExists(Path("three.dbf")));
  EXPECT_EQ(env.DeleteFile(Path("four.dbf")), 0);
  EXPECT_EQ(env.DeleteFile(Path("four.dbf")), 2);
}

TEST_F(EnvTest, PathsTempNamesAndFreeSpace) {
  Env& env = Env::Default();
  EXPECT_EQ(env.FullPath("/a/b/../c.dbf"), "/a/c.dbf");
  EXPECT_EQ(env.FullPath("x.dbf"), (fs::current_path() / "x.dbf").string());
  std::string temp;
  // The call creates an empty file, not just a name. It is given no directory, so the test removes
  // the file itself instead of relying on TearDown.
  ASSERT_EQ(env.CreateUniqueTempFile("DUZ", &temp), 0);
  EXPECT_EQ(fs::path(temp).filename().string().substr(0, 3), "DUZ");
  EXPECT_TRUE(fs::exists(temp));
  EXPECT_EQ(fs::file_size(temp), 0u);
  fs::remove(temp);
  EXPECT_GT(env.FreeSpaceKiB(dir_.string()), 0);
  const LocalDate today = env.Today();
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.day, 31);
}

TEST_F(EnvTest, FaultInjectionBreaksTheChosenCallOnly) {
  FaultInjectionEnv env;
  int err = 0;
  auto f = Open(env, Path("f.dbf"), kCreate, &err);
  ASSERT_EQ(err, 0);
  const std::vector<std::uint8_t> data(10, 7);
  env.Arm({FaultOp::kWrite, kShortTransfer, /*skip=*/1});
  EXPECT_EQ(f->WriteAt(0, data).count, 10u) << "the first write is skipped";
  // A short transfer moves 5 of the 10 bytes and reports no error, so callers have to compare the
  // count with what they asked for.
  IoResult r = f->WriteAt(10, data);
  EXPECT_EQ(r.count, 5u);
  EXPECT_EQ(r.error, 0);
  env.Arm({FaultOp::kWrite, kDiskFull});
  r = f->WriteAt(20, data);
  EXPECT_EQ(r.error, 101);
  EXPECT_EQ(f->WriteAt(20, data).error, 0) << "the fault fired once";
  env.Arm({FaultOp::kRead, kReadFault});
  std::vector<std::uint8_t> back(4);
  EXPECT_EQ(f->ReadAt(0, back).error, 30);
  env.Arm({FaultOp::kFlush, kWriteFault});
  EXPECT_EQ(f->Flush(), 29);
  // The name limits the fault to g.dbf: opening f.dbf passes and does not use it up.
  env.Arm({FaultOp::kOpen, 5, 0, 1, "g.dbf"});
  Open(env, Path("f.dbf"), OpenOptions{}, &err);
  EXPECT_EQ(err, 0);
  Open(env, Path("g.dbf"), kCreate, &err);
  EXPECT_EQ(err, 5);
  // Skipped, short and failed writes count too: one at 0, one at 10 and two at 20.
  EXPECT_EQ(env.Calls(FaultOp::kWrite), 4);
  env.SetToday({2024, 7, 4});
  EXPECT_EQ(env.Today().day, 4);
}

}  // namespace
}  // namespace payquill::platform
