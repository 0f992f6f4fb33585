// Which files quilldb's commands may write: never a file of the table under another name,
// and nothing at all for the commands that only read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

using Result = QuilldbResult;

// Comparing the time as well as the bytes catches a write that puts back the same content.
struct FileState {
  std::string bytes;
  fs::file_time_type mtime;
  bool operator==(const FileState&) const = default;
};

// Every file of a folder: its bytes and modification time.
std::map<std::string, FileState> Snapshot(const fs::path& dir) {
  // The map is keyed by file name, so a file created or removed makes two snapshots differ just as
  // a changed one does.
  std::map<std::string, FileState> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    // This test follows symbolic links, so soft.ndx is recorded with the bytes of its target
    // t.dbt. Subfolders are left out, and so is whatever they hold.
    if (!e.is_regular_file()) continue;
    files[e.path().filename().string()] = {Bytes(e.path()), fs::last_write_time(e.path())};
  }
  return files;
}

// A table of people with notes in a memo file and an index on their names.
class QuilldbFilesTest : public QuilldbFixture {
 protected:
  void SetUp() override {
    QuilldbFixture::SetUp();
    table_ = Path("t.dbf");
    // The NOTES field is what gives the table a memo file, t.dbt, beside t.dbf; the clash cases
    // need both.
    ASSERT_EQ(Run({"create", table_, "LAST,C,10,0", "AMOUNT,N,8,2", "NOTES,M"}).rc, 0);
    const Result appended = Run({"append", table_},
                                "{\"LAST\": \"SMITH\", \"AMOUNT\": 1, \"NOTES\": \"first\"}\n"
                                "{\"LAST\": \"ADAMS\", \"AMOUNT\": 2, \"NOTES\": \"second\"}\n"
                                "{\"LAST\": \"JONES\", \"AMOUNT\": 3, \"NOTES\": \"third\"}\n");
    ASSERT_EQ(appended.rc, 0) << appended.err;
    const Result built = Run({"index", table_, Path("last.ndx"), "UPPER(LAST)"});
    ASSERT_EQ(built.rc, 0) << built.err;
    // Every file's time far in the past, so that any write shows in it, however fast.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& e : fs::directory_iterator(dir_)) fs::last_write_time(e.path(), old);
    StartEngine();
  }

  std::string table_;
};

struct ClashCase {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the scratch folder
  const char* named;              // expected in the message
};

TEST_F(QuilldbFilesTest, NoCommandCreatesAFileOverOneTheTableUses) {
  // These give the table's files further names: a folder to step into and back out of, a hard link
  // to the data file and a symbolic link to the memo file. Comparing path texts alone would not
  // recognise them.
  fs::create_directory(dir_ / "sub");
  fs::create_hard_link(dir_ / "t.dbf", dir_ / "hard.ndx");
  fs::create_symlink(dir_ / "t.dbt", dir_ / "soft.ndx");
  // Each case must be refused with a message that names the kind of file at stake. In the last one
  // the table is itself called t.dbt, the very name its memo field would need for the memo file.
  const std::vector<ClashCase> cases = {
      {"index over the data file", {"index", "@/t.dbf", "@/t.dbf", "UPPER(LAST)"}, "data file"},
      {"index over the memo file", {"index", "@/t.dbf", "@/t.dbt", "UPPER(LAST)"}, "memo file"},
      {"data file in the other letter case", {"index", "@/t.dbf", "@/T.DBF", "LAST"}, "data file"},
      {"memo file in the other letter case", {"index", "@/t.dbf", "@/t.DBT", "LAST"}, "memo file"},
      {"data file by another path", {"index", "@/t.dbf", "@/sub/../t.dbf", "LAST"}, "data file"},
      {"data file through a hard link", {"index", "@/t.dbf", "@/hard.ndx", "LAST"}, "data file"},
      {"memo file through a symbolic link",
       {"index", "@/t.dbf", "@/soft.ndx", "LAST"},
       "memo file"},
      {"index over the semaphore file", {"index", "@/t.dbf", "@/t.@S@", "LAST"}, "semaphore file"},
      {"reindex of the memo file", {"reindex", "@/t.dbf", "@/t.dbt"}, "memo file"},
      {"reindex of the data file", {"reindex", "@/t.dbf", "@/t.dbf"}, "data file"},
      {"append maintaining the memo file",
       {"append", "@/t.dbf", "--index", "@/t.dbt"},
       "memo file"},
      {"table that is its own memo file", {"create", "@/t.dbt", "N,M"}, "its own memo file"},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartEngine();
    // The snapshot is taken after StartEngine(), so a difference found later comes from the
    // command and not from the start.
    const auto before = Snapshot(dir_);
    std::vector<std::string> args;
    for (std::string a : c.args) {
      // Only a leading "@" is replaced, so "@/t.@S@" becomes the folder followed by "/t.@S@" and
      // the semaphore file's name keeps its own signs.
      if (a.starts_with("@")) a = dir_.string() + a.substr(1);
      args.push_back(a);
    }
    // The record on standard input is there for append: if the command were not refused, BAKER
    // would be added and the snapshots would differ.
    const Result r = Run(args, "{\"LAST\": \"BAKER\"}\n");
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, created or removed";
  }
  // After all the refusals the table must still open and give its memo text, which shows that data
  // and memo files still belong together.
  StartEngine();
  const Result dump = Run({"dump", table_});
  ASSERT_EQ(dump.rc, 0) << dump.err;
  EXPECT_NE(dump.out.find("\"NOTES\": \"second\""), std::string::npos) << dump.out;
}

// Each command has to succeed as well as leave the folder alone, since one that failed early would
// pass the snapshot comparison without having read much.
TEST_F(QuilldbFilesTest, ReadCommandsWriteNothing) {
  const std::string index = Path("last.ndx");
  const std::vector<std::vector<std::string>> commands = {
      {"info", table_},
      {"dump", table_},
      {"eval", table_, "UPPER(LAST)"},
      {"order", table_, index},
      {"find", table_, index, "JONES"},
      {"check", table_, index},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    StartEngine();
    const auto before = Snapshot(dir_);
    const Result r = Run(args);
    // Check lists its problems on standard output, so r.out is added to the failure message beside
    // r.err.
    EXPECT_EQ(r.rc, 0) << r.err << r.out;
    EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, created or removed";
  }
}

TEST_F(QuilldbFilesTest, OrderLeavesADamagedIndexHeaderForCheckToReport) {
  // The header's next free block (offset 4) says 9 blocks; the file holds 3.
  const fs::path index = dir_ / "last.ndx";
  {
    // Opening for both reading and writing keeps the existing content, so only bytes 4 to 7
    // change. The enclosing block closes the stream, which puts them in the file before the
    // snapshot is taken.
    std::fstream f(index, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    // The number is stored with its lowest byte first, so these four bytes read as 9.
    const char nine[4] = {9, 0, 0, 0};
    f.write(nine, 4);
  }
  // This snapshot already contains the damage, so a command that quietly corrected the header
  // would show up as a change.
  const auto before = Snapshot(dir_);
  const Result order = Run({"order", table_, index.string()});
  EXPECT_EQ(order.rc, 0) << order.err;
  // ADAMS, JONES and SMITH are records 2, 3 and 1: the wrong header value does not disturb the
  // walk through the keys.
  EXPECT_EQ(order.out, "2\n3\n1\n");
  EXPECT_TRUE(Snapshot(dir_) == before) << "order wrote a file";
  StartEngine();
  const Result check = Run({"check", table_, index.string()});
  // The same header that order passes over makes check fail, and its report must quote the wrong
  // block number.
  EXPECT_EQ(check.rc, 1);
  EXPECT_NE(check.out.find("next free block 9"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace payquill::tools
