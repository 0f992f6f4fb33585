// Index files and independent dBASE programs: files written here are walked in key order
// by Perl XBase's XBase::Index; files written by the xbase64 library (fixtures) are opened,
// walked, searched and maintained here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "index/index_build.h"
#include "index/index_fixture.h"
#include "index/ndx_key.h"
#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

// Runs a command and returns what it wrote to standard output. A non-zero exit status fails the
// test without ending it, and the output so far is still returned, so the caller's own comparison
// also runs.
std::string RunPeer(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

// Prints record numbers alone, one to a line. Leaving the keys out means the comparison does not
// depend on how the other program shows numbers and dates.
constexpr const char* kNdxReader = R"PL(
use strict; use XBase::Index;
my $i = XBase::Index->new($ARGV[0]) or die XBase::Index->errstr;
$i->prepare_select;
while (my ($key, $rec) = $i->fetch) { print "$rec\n"; }
)PL";

std::vector<std::uint32_t> PerlOrder(const std::string& dir, const std::string& ndx) {
  const std::string script = dir + "/read_ndx.pl";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before perl is started on it.
  std::ofstream(script) << kNdxReader;
  std::istringstream in(RunPeer("perl " + script + " " + ndx));
  std::vector<std::uint32_t> out;
  for (std::uint32_t r; in >> r;) out.push_back(r);
  return out;
}

// The record numbers of an index in the order our own walk meets them, in the same form as
// PerlOrder returns, so that the two can be compared directly.
std::vector<std::uint32_t> Records(NdxFile& f) {
  std::vector<std::uint32_t> out;
  for (const auto& e : test::Walk(f)) out.push_back(e.second);
  return out;
}

// The cases vary what moves the bytes about: a key length that needs padding (10 and 3) or none
// (12, since 8 + 12 is already a multiple of 4), character and numeric keys, and the depth of the
// tree.
TEST(NdxInteropTest, PerlXBaseWalksOurFilesInKeyOrder) {
  test::TempDir dir;
  std::filesystem::current_path(dir.path());
  const struct {
    const char* name;
    char letter;
    int keyLength;
    bool unique;
    int keys;
  } kCases[] = {
      {"c10.ndx", 'C', 10, false, 200},  {"c12.ndx", 'C', 12, false, 200},
      {"c3.ndx", 'C', 3, false, 100},    {"num.ndx", 'N', 8, false, 300},
      {"date.ndx", 'D', 8, false, 300},  {"uniq.ndx", 'C', 10, true, 200},
      {"deep.ndx", 'C', 10, false, 900},  // three levels at 25 keys per node
  };
  std::mt19937 rng(7);
  for (const auto& c : kCases) {
    const std::string path = dir.File(c.name);
    auto f = test::CreateNdx(path, c.letter, c.keyLength, c.unique);
    for (int r = 1; r <= c.keys; ++r) {
      std::string key;
      if (c.letter == 'C') {
        key = std::string(c.keyLength, ' ');
        // Six letters in at most five places, then blanks. Among the 100 keys of length 3 there
        // are only 216 possible values, so equal keys are likely and their order is compared as
        // well.
        for (int i = 0; i < std::min(c.keyLength, 5); ++i)
          key[i] = static_cast<char>('A' + rng() % 6);
      } else if (c.letter == 'N') {
        // The inner cast to int comes before the subtraction because rng() is unsigned and would
        // wrap below 1000. The values run from -250 to 249.75 in quarters, which a double holds
        // exactly, so negative keys are covered too.
        key = EncodeNumericKey(static_cast<double>(static_cast<int>(rng() % 2000) - 1000) / 4);
      } else {
        key = EncodeNumericKey(2451545.0 + rng() % 400);
      }
      // A new tree object for each key, so that no insert starts from a position the one before it
      // left.
      NdxTree t(*f);
      bool inserted = false;
      ASSERT_TRUE(t.Insert(test::Bytes(key), r, c.unique, &inserted).ok());
    }
    ASSERT_TRUE(f->WriteHeader(c.keys, "T.DBF").ok());
    const TreeCheckResult check = CheckTree(*f, c.keys);
    ASSERT_TRUE(check.ok()) << c.name << ": " << check.problems.front();
    // A root with 26 children of 25 keys reaches 650 records at most, so 900 need a third level.
    if (std::string(c.name) == "deep.ndx") EXPECT_GE(check.maxDepth, 3u);
    // Our own walk goes through the open file, so it has to come before Close; the other program
    // then opens the finished file by its path.
    const std::vector<std::uint32_t> ours = Records(*f);
    ASSERT_TRUE(f->Close().ok());
    EXPECT_EQ(PerlOrder(dir.path(), path), ours) << c.name;
  }
}

using BuildInteropTest = testing::IndexTest;

// Trees written bottom-up by MakeIndex (packed leaves, a shallower right edge, runs merged
// through the temporary file) read the same in the other program.
TEST_F(BuildInteropTest, PerlXBaseWalksBuiltIndexesInKeyOrder) {
  ASSERT_TRUE(USE("people exclusive"));
  std::mt19937 rng(17);
  // Collects the distinct names, whose number is the size the UNIQUE index must have.
  std::set<std::string> names;
  for (int r = 1; r <= 3000; ++r) {
    char born[16];
    std::snprintf(born, sizeof born, "%02u/%02u/%02u", static_cast<unsigned>(1 + rng() % 12),
                  static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 100));
    // At most 700 different names for 3000 records, so the order among equal keys is put to the
    // test in the plain index on LAST.
    const std::string name = "N" + std::to_string(rng() % 700);
    names.insert(name);
    Add(name, static_cast<double>(rng() % 100000) / 100 - 500, born);
  }
  // With room for 500 pointers at a time, 3000 records cannot be sorted in one go, which forces
  // the build to merge runs.
  SetIndexBuildSortPointers(500);
  MakeIndex("LAST", "last");
  MakeIndex("AMOUNT", "amount");
  MakeIndex("BORN", "born");
  MakeIndex("LAST", "ulast UNIQUE");
  // Put back before the assertion below, which would leave the test on failure and carry the small
  // limit into later tests.
  SetIndexBuildSortPointers(kDefaultSortPointers);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  for (const char* name : {"last.NDX", "amount.NDX", "born.NDX", "ulast.NDX"}) {
    std::unique_ptr<NdxFile> f;
    ASSERT_TRUE(NdxFile::Open(platform::Env::Default(), Path(name), {}, &f).ok()) << name;
    const std::vector<std::uint32_t> ours = Records(*f);
    EXPECT_EQ(ours.size(), std::string(name) == "ulast.NDX" ? names.size() : 3000u) << name;
    ASSERT_TRUE(f->Close().ok());
    EXPECT_EQ(PerlOrder(dir_.string(), Path(name)), ours) << name;
  }
}

// The fixtures of the xbase64 library, with what they hold according to the truth file
// (record order of each index, read with python3's json module into "<name> <recno>..."
// lines).
struct FixtureIndex {
  // The name as the truth file gives it, and the record numbers in key order.
  std::string file;
  std::vector<std::uint32_t> order;
};

// Turns the truth file into one FixtureIndex per index, in the order the file lists them. If
// python3 fails, the result is empty or short, which the size check in the first fixture test
// catches.
std::vector<FixtureIndex> FixtureIndexes(const std::string& dir) {
  const std::string script = dir + "/truth.py";
  std::ofstream(script) << R"PY(
import json, sys
t = json.load(open(sys.argv[1]))
for i in t['indexes']:
    print(i['ndx'], ' '.join(str(r) for r in i['order']))
)PY";
  std::istringstream in(
      RunPeer("python3 " + script + " " PAYQUILL_FIXTURE_DIR "/xbase64/people3.truth.json"));
  std::vector<FixtureIndex> out;
  // Each line is parsed through a stream of its own: the inner loop ends when the numbers run out,
  // and that failed read must not stop the reading of further lines.
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    FixtureIndex f;
    words >> f.file;
    for (std::uint32_t r; words >> r;) f.order.push_back(r);
    out.push_back(std::move(f));
  }
  return out;
}

// Gives each test its own copy of the fixtures, since opening tables and adding records changes
// the files. The copies take over the permissions of the originals, so write permission is added
// in case those are read-only.
class FixtureTest : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    for (const auto& e : std::filesystem::directory_iterator(PAYQUILL_FIXTURE_DIR "/xbase64")) {
      const std::string to = Path(e.path().filename().string());
      std::filesystem::copy_file(e.path(), to);
      std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }
};

// Opens the files of the other library directly, without the engine, and holds our walk against
// the truth file's order, record by record.
TEST_F(FixtureTest, XbaseIndexesWalkInTheirOrderAndPassTheChecker) {
  const auto indexes = FixtureIndexes(dir_.string());
  ASSERT_EQ(indexes.size(), 5u);
  for (const auto& ix : indexes) {
    std::unique_ptr<NdxFile> f;
    ASSERT_TRUE(NdxFile::Open(platform::Env::Default(), Path(ix.file), {}, &f).ok()) << ix.file;
    // The writer leaves byte 9 unset: the type code gives the kind of key.
    const bool numeric = ix.file.find("last") == std::string::npos;
    EXPECT_EQ(f->keyKind() == KeyKind::kNumeric, numeric) << ix.file;
    EXPECT_EQ(Records(*f), ix.order) << ix.file;
    const TreeCheckResult check = CheckTree(*f, 300);
    EXPECT_TRUE(check.ok()) << ix.file << ": " << check.problems.front();
  }
}

TEST_F(FixtureTest, XbaseIndexesOpenSearchAndTakeNewKeys) {
  const auto indexes = FixtureIndexes(dir_.string());
  ASSERT_TRUE(USE("people3.dbf exclusive"));
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  SetIndexTo("people3_last", 1);
  SetIndexTo("people3_amount", 2);
  SetIndexTo("people3_born", 3);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Order(), std::vector<std::int64_t>(indexes[0].order.begin(), indexes[0].order.end()));
  Find("ABBOTT");
  EXPECT_TRUE(Found());
  // Find must stop at the first record of the order, not at a later one with the same name.
  EXPECT_EQ(RecNo(), indexes[0].order.front());
  Set_Order_To(2);
  // The truth file does not list the indexes in slot order: slot 2, the amounts, is compared with
  // its third entry.
  EXPECT_EQ(Order(), std::vector<std::int64_t>(indexes[2].order.begin(), indexes[2].order.end()));
  // A new record goes into every index; the foreign header bytes stay.
  std::array<std::uint8_t, 24> before{};
  std::ifstream(Path("people3_last.ndx"), std::ios::binary)
      .read(reinterpret_cast<char*>(before.data()), 24);
  // BORN is left blank on purpose of nothing else being set, so its index has to cope with an
  // empty date when the record is appended.
  ClearRecord();
  testing::SetC("LAST", "MILLER");
  testing::SetReal("AMOUNT", 12.5);
  Append();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  Set_Order_To(1);
  Find("MILLER");
  EXPECT_TRUE(Found());
  // The fixture has 300 records, so the appended one is 301, and the search must lead to it.
  EXPECT_EQ(RecNo(), 301);
  // The indexes are closed first, so that the header and the nodes read below are what ends up on
  // disk.
  CloseIndexes();
  std::array<std::uint8_t, 24> after{};
  std::ifstream(Path("people3_last.ndx"), std::ios::binary)
      .read(reinterpret_cast<char*>(after.data()), 24);
  // Only bytes 8 to 11 are compared. The block numbers in bytes 0 to 7 may change when a new key
  // splits a node.
  EXPECT_TRUE(std::equal(before.begin() + 8, before.begin() + 12, after.begin() + 8));
  for (const char* name : {"people3_last.ndx", "people3_amount.ndx", "people3_born.ndx"}) {
    std::unique_ptr<NdxFile> f;
    ASSERT_TRUE(NdxFile::Open(platform::Env::Default(), Path(name), {}, &f).ok());
    const TreeCheckResult check = CheckTree(*f, 301);
    EXPECT_TRUE(check.ok()) << name << ": " << check.problems.front();
  }
}

}  // namespace
}  // namespace payquill
