// Index builds: MakeIndex, Index_On and Reindex on real tables in a scratch folder.
#include "index/index_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <tuple>

#include "engine/kestrel_error.h"
#include "engine/pack.h"
#include "expr/expr.h"
#include "index/index_fixture.h"
#include "index/ndx_key.h"
#include "index/ndx_node.h"
#include "index/ndx_test_support.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

using testing::Bytes;
using testing::CreateTable;
using testing::GetC;
using testing::ReadFileBytes;
using testing::SetC;
using testing::SetReal;
using Records = std::vector<std::int64_t>;
using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// Records every temporary file the build asks for; can pretend the disk is nearly full.
class RecordingEnv : public platform::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  // The path is stored after the wrapped call succeeds, so the list holds names of files that were
  // really created.
  int CreateUniqueTempFile(std::string_view prefix, std::string* path) override {
    const int rc = EnvWrapper::CreateUniqueTempFile(prefix, path);
    if (rc == 0) tempFiles.push_back(*path);
    return rc;
  }
  // With freeKiB unset the wrapped environment answers. A set value, even -1, is returned as it
  // stands.
  std::int64_t FreeSpaceKiB(const std::string& path) override {
    return freeKiB ? *freeKiB : EnvWrapper::FreeSpaceKiB(path);
  }
  // Grows over successive builds until a test clears it, so back() is the file of the latest build
  // that needed one.
  std::vector<std::string> tempFiles;
  std::optional<std::int64_t> freeKiB;
};

// Puts the recorder between the engine and the fixture's environment, and offers a reference
// result (SimpleSort) and raw node access to check built files against.
class IndexBuildTest : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // The base SetUp comes first because it starts the engine and makes the people table; from
    // here on the engine's file calls pass through the recorder.
    TheEngine().SetEnv(&recording_);
  }
  // The sort limit and the progress callback are set through free functions and outlive the test
  // object. The callback may refer to locals of the test body, which are gone by now, so it is
  // dropped before the base class closes the work areas.
  void TearDown() override {
    SetIndexBuildSortPointers(kDefaultSortPointers);
    SetIndexBuildProgress({});
    IndexTest::TearDown();
  }

  // `n` records with few distinct names (many duplicates), amounts and birthdays.
  void Fill(int n, unsigned seed) {
    // One generator feeds all the fields, so adding or removing a single draw changes every record
    // after it.
    std::mt19937 rng(seed);
    const char* kNames[] = {"SMITH",  "BROWN", "ADAMS", "JONES",
                            "MILLER", "ZHANG", "AARON", "O'NEIL"};
    for (int i = 0; i < n; ++i) {
      // 8 names times 40 suffixes give at most 320 distinct values, so tables of some thousand
      // records must contain duplicates. The longest, such as O'NEIL39, has 8 characters and fits
      // the 10 of LAST.
      std::string last = kNames[rng() % 8];
      last += std::to_string(rng() % 40);
      char born[16];
      // Days stop at 28, so each month and day pair is a real date in any year.
      std::snprintf(born, sizeof born, "%02u/%02u/%02u", static_cast<unsigned>(1 + rng() % 12),
                    static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(rng() % 100));
      // The draw is cast to int before 100000 is taken away, since unsigned arithmetic would wrap.
      // Amounts run from -1000.00 to 999.99, and -1000.00 just fills the 8 characters of AMOUNT.
      // About one birthday in five and one note in three stay blank.
      Add(last, static_cast<double>(static_cast<int>(rng() % 200000) - 100000) / 100,
          rng() % 5 == 0 ? "" : born, rng() % 3 == 0 ? "" : "X");
    }
  }

  // (key, record) of every record for `expr` over the table, sorted as an index orders
  // them (numbers as doubles, text as bytes, equal keys by record number).
  Entries SimpleSort(const std::string& expr, bool unique) {
    // Evaluates the expression record by record and sorts in memory, without reading an index
    // file, so the result can stand as the expected content. The table is left on its last record,
    // not where it was.
    ExprPtr e = AssignExpr(expr);
    EXPECT_TRUE(e) << ErrorMsg();
    Entries out;
    // Dates fall on the numeric side together with numbers, because just 'C' counts as text.
    const bool text = e->resultType() == 'C';
    for (std::int64_t r = 1; r <= RecCount(); ++r) {
      GO(r);
      const auto bytes = ResultBytes(*e, Evaluate(e.get()));
      std::string key(bytes.begin(), bytes.end());
      // Decoding and encoding again brings the key to the form EncodeNumericKey writes, so that it
      // can be compared byte for byte with keys read from a file.
      if (!text) key = EncodeNumericKey(DecodeNumericKey(bytes));
      out.emplace_back(key, static_cast<std::uint32_t>(r));
    }
    // Entries were added by rising record number, and a stable sort keeps that order among equal
    // keys. A plain sort could mix the duplicates up.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
      // std::string compares characters as unsigned bytes, so codes above 127 sort after the ASCII
      // ones.
      if (text) return a.first < b.first;
      return DecodeNumericKey(test::Bytes(a.first)) < DecodeNumericKey(test::Bytes(b.first));
    });
    if (unique) {
      Entries kept;
      for (const auto& e2 : out) {
        // Equal keys are neighbours after the sort, so comparing with the last kept entry is
        // enough. The first of each group stays, which is the one with the lowest record number.
        if (kept.empty() || kept.back().first != e2.first) kept.push_back(e2);
      }
      out = kept;
    }
    return out;
  }

  std::unique_ptr<NdxFile> OpenFile(const std::string& name) { return test::OpenNdx(Path(name)); }

  // A failed read is reported but does not stop the test; the node is returned in whatever state
  // the read left it.
  NdxNode Node(NdxFile& f, std::uint32_t block) {
    NdxNode node(f.layout());
    const IndexStatus s = f.ReadNode(block, &node);
    EXPECT_TRUE(s.ok()) << s.message;
    return node;
  }

  // An empty list passes too, so a test that must have used a temporary file has to check
  // separately that one was recorded.
  void ExpectNoTempFileLeft() {
    for (const std::string& p : recording_.tempFiles) {
      EXPECT_FALSE(std::filesystem::exists(p)) << p;
    }
  }

  // Wraps env_, so faults armed there still strike calls that come through the recorder. The
  // engine holds a pointer to this member, which stays alive through TearDown.
  RecordingEnv recording_{env_};
};

TEST_F(IndexBuildTest, EmptyTableGivesHeaderAndOneEmptyLeaf) {
  ASSERT_TRUE(USE("people exclusive"));
  MakeIndex("LAST", "last");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  const Bytes bytes = ReadFileBytes(Path("last.NDX"));
  // Two blocks of 512 bytes: the header is block 0 and the empty leaf, which is also the root, is
  // block 1. The next free block is therefore 2.
  ASSERT_EQ(bytes.size(), 1024u);
  auto f = OpenFile("last.NDX");
  EXPECT_EQ(f->header().rootBlock, 1u);
  EXPECT_EQ(f->header().nextFreeBlock, 2u);
  EXPECT_EQ(f->header().keyLength, 10);
  EXPECT_EQ(f->header().keyTypeLetter(), 'C');
  EXPECT_EQ(f->header().expression, "LAST");
  EXPECT_TRUE(std::all_of(bytes.begin() + 512, bytes.end(), [](auto b) { return b == 0; }));
  const IndexInfoRecord info = IndexInfo("last");
  EXPECT_EQ(info.recordCount, 0);
  EXPECT_EQ(info.tableName, "people.DBF");
}

TEST_F(IndexBuildTest, TwentySixRecordsGiveTwoLeavesAndARoot) {
  ASSERT_TRUE(USE("people exclusive"));
  for (int i = 0; i < 26; ++i) {
    char name[16];
    // Record 1 gets N25 and record 26 gets N00, so key order is exactly the reverse of record
    // order.
    std::snprintf(name, sizeof name, "N%02d", 25 - i);  // descending, so the sort matters
    Add(name, i);
  }
  MakeIndex("LAST", "last");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // Header, two leaves and the root. The leaves are written first, as blocks 1 and 2, so the root
  // ends up as block 3.
  EXPECT_EQ(ReadFileBytes(Path("last.NDX")).size(), 4u * 512);
  auto f = OpenFile("last.NDX");
  ASSERT_EQ(f->header().keysPerNode, 25);
  EXPECT_EQ(f->header().rootBlock, 3u);
  EXPECT_EQ(f->header().nextFreeBlock, 4u);
  const NdxNode first = Node(*f, 1);
  const NdxNode second = Node(*f, 2);
  const NdxNode root = Node(*f, 3);
  // The first leaf is filled to its 25 keys and the 26th goes alone into the second; the entries
  // are not shared out evenly.
  EXPECT_EQ(first.count(), 25u);
  EXPECT_TRUE(first.isLeaf());
  EXPECT_EQ(first.record(0), 26u);  // N00
  EXPECT_EQ(second.count(), 1u);
  EXPECT_EQ(second.record(0), 1u);  // N25
  // A node above the leaves has one child more than it has keys: one key here, two children. The
  // key repeats the last key of the left child, and its record number is 0 because it points to no
  // record.
  ASSERT_EQ(root.count(), 1u);
  EXPECT_EQ(root.child(0), 1u);
  EXPECT_EQ(root.record(0), 0u);
  EXPECT_TRUE(std::ranges::equal(root.key(0), first.key(24)));
  EXPECT_EQ(root.child(1), 2u);  // the rightmost pointer
  EXPECT_TRUE(CheckTree(*f, 26).ok());
}

TEST_F(IndexBuildTest, DuplicatesByRecordNumberAndUniqueKeepsTheLowest) {
  ASSERT_TRUE(USE("people exclusive"));
  // A stands in records 2, 5 and 7, B in 1, 3 and 6, C in 4. Keys in order, then records within a
  // key, give 2 5 7 1 3 6 4; the lowest record of each key gives 2 1 4.
  const char* kLast[] = {"B", "A", "B", "C", "A", "B", "A"};
  for (const char* l : kLast) Add(l, 1);
  MakeIndex("LAST", "dup");
  // The option travels in the same string as the file name, after a blank; the file itself is
  // uniq.NDX.
  MakeIndex("LAST", "uniq UNIQUE");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  const auto records = [](NdxFile& f) {
    std::vector<std::uint32_t> out;
    for (const auto& e : test::Walk(f)) out.push_back(e.second);
    return out;
  };
  auto dup = OpenFile("dup.NDX");
  auto uniq = OpenFile("uniq.NDX");
  EXPECT_EQ(records(*dup), (std::vector<std::uint32_t>{2, 5, 7, 1, 3, 6, 4}));
  EXPECT_EQ(records(*uniq), (std::vector<std::uint32_t>{2, 1, 4}));
  EXPECT_EQ(uniq->header().unique, 1);
  EXPECT_EQ(dup->header().unique, 0);
}

TEST_F(IndexBuildTest, KeyLengthComesFromTheCurrentRecord) {
  ASSERT_TRUE(USE("people exclusive"));
  Add("AB", 1);
  Add("ABCDEFGHI", 2);  // TRIM(LAST)+"XYZ": 12 characters
  Add("ABCDEFGHIJ", 3);
  // The build takes the key length from the record the table stands on: ABCDEFGHI plus XYZ makes
  // 12. From record 1 it would be 5 and from record 3 it would be 13.
  GO(2);
  MakeIndex("TRIM(LAST)+'XYZ'", "trim");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(RecNo(), 2);  // the build leaves the table where it was
  EXPECT_EQ(GetC("LAST"), "ABCDEFGHI ");
  auto f = OpenFile("trim.NDX");
  EXPECT_EQ(f->header().keyLength, 12);
  // The header holds the expression with double quotes although it was passed with single ones.
  EXPECT_EQ(f->header().expression, "TRIM(LAST)+\"XYZ\"");
  // Other lengths are filled with blanks or cut.
  EXPECT_EQ(test::Walk(*f),
            (Entries{{"ABCDEFGHIJXY", 3}, {"ABCDEFGHIXYZ", 2}, {"ABXYZ       ", 1}}));
}

TEST_F(IndexBuildTest, NumericAndDateKeys) {
  ASSERT_TRUE(USE("people exclusive"));
  Fill(300, 3);
  for (const auto& [expr, name, letter] :
       {std::tuple{"AMOUNT", "amount", 'N'}, std::tuple{"BORN", "born", 'D'},
        std::tuple{"AMOUNT*2", "twice", 'N'}}) {
    // The table stays the same through the loop, so the three files differ by their expression
    // alone. Dates share the 8-byte key of numbers and are told apart by the letter in the header.
    MakeIndex(expr, name);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    auto f = OpenFile(std::string(name) + ".NDX");
    EXPECT_EQ(f->header().keyTypeLetter(), letter) << expr;
    EXPECT_EQ(f->header().keyLength, 8);
    EXPECT_EQ(f->header().keysPerNode, 31);
    EXPECT_TRUE(CheckTree(*f, 300).ok()) << expr;
    EXPECT_EQ(test::Walk(*f), SimpleSort(expr, false)) << expr;
  }
}

TEST_F(IndexBuildTest, BuiltIndexesPassTheCheckerAndMatchASimpleSort) {
  ASSERT_TRUE(USE("people exclusive"));
  Fill(2000, 11);
  DeleteRec();  // deleted records are indexed too
  for (const auto& [expr, unique] :
       {std::pair{"LAST", false}, std::pair{"LAST", true}, std::pair{"NOTE+LAST", false},
        std::pair{"UPPER(NOTE)+DTOS(BORN)", false}, std::pair{"AMOUNT", true}}) {
    // Each pass builds over the file of the pass before, so this also covers replacing an existing
    // index that is not open.
    MakeIndex(expr, unique ? "built UNIQUE" : "built");
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    auto f = OpenFile("built.NDX");
    // How many keys a unique index keeps depends on the data, so no count is passed for it;
    // SimpleSort below checks its exact content.
    const TreeCheckResult check = CheckTree(*f, unique ? std::nullopt : std::optional(2000u));
    // The streamed text is evaluated just when the check fails, so front() is not called on the
    // empty list of a good tree.
    EXPECT_TRUE(check.ok()) << expr << ": " << check.problems.front();
    EXPECT_EQ(test::Walk(*f), SimpleSort(expr, unique)) << expr;
  }
}

TEST_F(IndexBuildTest, RunsThroughATemporaryFileGiveTheSameBytes) {
  ASSERT_TRUE(USE("people exclusive"));
  Fill(3000, 5);
  for (const char* options : {"", " UNIQUE"}) {
    for (const char* expr : {"LAST", "AMOUNT", "BORN", "NOTE"}) {
      // The inner loop leaves the limit at 2999, so the default must be put back before the
      // in-memory build that serves as the reference.
      SetIndexBuildSortPointers(kDefaultSortPointers);
      MakeIndex(expr, std::string("memory") + options);
      ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
      ASSERT_TRUE(recording_.tempFiles.empty());
      // From many tiny runs up to one pointer fewer than the 3000 records, where nearly everything
      // fits in memory but a temporary file is still needed.
      for (const std::size_t pointers : {2u, 7u, 256u, 2999u}) {
        SetIndexBuildSortPointers(pointers);
        MakeIndex(expr, std::string("runs") + options);
        ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
        EXPECT_FALSE(recording_.tempFiles.empty());
        // rfind with start position 0 can match at the very beginning alone, so this tests that
        // the path starts with the prefix.
        EXPECT_EQ(recording_.tempFiles.back().rfind(env_.TempDirectory() + "/DUZ", 0), 0u);
        ExpectNoTempFileLeft();
        // Comparing bytes is stricter than walking the tree: the filling of nodes, block numbers
        // and unused bytes must agree as well.
        EXPECT_EQ(ReadFileBytes(Path("runs.NDX")), ReadFileBytes(Path("memory.NDX")))
            << expr << options << " with " << pointers << " pointers";
        // The next in-memory build asserts that this list is empty.
        recording_.tempFiles.clear();
      }
    }
  }
}

TEST_F(IndexBuildTest, RefusedExpressionsAndNames) {
  ASSERT_TRUE(CreateTable(Path("memos.DBF"), {{"LAST", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}));
  ASSERT_TRUE(USE("people exclusive"));
  // With a blank LAST in the current record TRIM(LAST) is empty, which gives the refused key
  // length 0 below. The eleven LAST fields make 110 bytes, over the limit of 100, though that
  // expression itself is short enough.
  Add("", 1);
  const std::string longExpr = "LAST+" + std::string(96, ' ');  // 101 characters
  const struct {
    std::string expr;
    std::string name;
    std::uint16_t code;
    std::string text;
  } kCases[] = {
      {"AMOUNT > 1", "bad", 254, "Wrong parser return type"},
      {longExpr, "bad", 300, "Expression length exceeds 100 bytes"},
      {"TRIM(LAST)", "bad", 266, "Incorrect key length: Must be 1 to 100."},
      {"LAST+LAST+LAST+LAST+LAST+LAST+LAST+LAST+LAST+LAST+LAST", "bad", 266,
       "Incorrect key length: Must be 1 to 100."},
      {"", "bad", 254, "Neither Expression nor KeyMaker defined"},
  };
  for (const auto& c : kCases) {
    MakeIndex(c.expr, c.name);
    EXPECT_EQ(ErrorCode(), c.code) << c.expr;
    EXPECT_EQ(ErrorMsg(), c.text + " [MakeIndex(<...>," + Path("bad.NDX") + ")]") << c.expr;
  }
  // 48 + 4 + 48 characters sit exactly on the limit, which is still accepted; the 101 characters
  // above were not.
  MakeIndex(std::string(48, '(') + "LAST" + std::string(48, ')'), "ok");  // 100 characters
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  MakeIndex("LAST", " \t ");
  EXPECT_EQ(ErrorCode(), 220);
  EXPECT_EQ(ErrorMsg(), "index filename not specified [MakeIndex()]");
  MakeIndex("NOSUCHFIELD", "bad");
  EXPECT_EQ(ErrorCode(), 351);
  EXPECT_NE(ErrorMsg().find("[MakeIndex(<...>,"), std::string::npos);

  ASSERT_TRUE(USE("memos exclusive"));
  MakeIndex("TEXT", "bad");
  EXPECT_EQ(ErrorCode(), 254);
  EXPECT_EQ(ErrorMsg(), "Wrong parser return type [MakeIndex(<...>," + Path("bad.NDX") + ")]");

  // Closes the table. With no table open the message shows the index name just as it was passed,
  // without folder and extension.
  USE("");
  MakeIndex("LAST", "last");
  EXPECT_EQ(ErrorCode(), 215);
  EXPECT_EQ(ErrorMsg(), "database not open attempting to index tolast. [MakeIndex(<...>,last)]");
}

TEST_F(IndexBuildTest, ExpressionsNeedTheExpressionModule) {
  ASSERT_TRUE(USE("people exclusive"));
  Add("SMITH", 1);
  // The destructor links the module again even when a failed ASSERT leaves the test early;
  // otherwise the global switch would disturb later tests.
  struct Relink {
    ~Relink() { SetParserLinked(true); }
  } relink;
  SetParserLinked(false);
  MakeIndex("LAST", "last");
  EXPECT_EQ(ErrorCode(), 221);
  EXPECT_EQ(ErrorMsg(),
            "VIDivivu unit not linked in. [MakeIndex] [MakeIndex(<...>," + Path("last.NDX") + ")]");
  // Carries its own tag and none from MakeIndex, unlike the message above.
  Index_On("LAST", "last");
  EXPECT_EQ(ErrorCode(), 221);
  EXPECT_EQ(ErrorMsg(), "VIDivivu unit not linked in. [Index_On]");
  // Key-maker builds do without it.
  Index_On([] { return GetC("LAST"); }, "bymaker");
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_FALSE(std::filesystem::exists(Path("last.NDX")));
}

TEST_F(IndexBuildTest, AnIndexOpenInAnyWorkAreaIsNotBuiltOver) {
  ASSERT_TRUE(USE("people exclusive"));
  Fill(10, 1);
  MakeIndex("LAST", "last");
  SetIndexTo("last", 1);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  const Bytes before = ReadFileBytes(Path("last.NDX"));
  MakeIndex("AMOUNT", "last");
  EXPECT_EQ(ErrorCode(), 214);
  EXPECT_EQ(ErrorMsg(), Path("last.NDX") + " [MakeIndex(<...>," + Path("last.NDX") + ")]");
  ASSERT_TRUE(CreateTable(Path("other.DBF"), {{"NAME", 'C', 5, 0}}));
  // The index stays open in the first work area while the second one tries to build over it, so
  // the check has to look beyond the current area.
  Select(2);
  ASSERT_TRUE(USE("other exclusive"));
  MakeIndex("NAME", "last");
  EXPECT_EQ(ErrorCode(), 214);
  EXPECT_EQ(ReadFileBytes(Path("last.NDX")), before);
}

TEST_F(IndexBuildTest, SharedTableIsHeldExclusivelyOnlyDuringTheBuild) {
  ASSERT_TRUE(USE("people"));
  ASSERT_FALSE(IsCurrentExclusive());
  ASSERT_TRUE(ALock());
  Fill(50, 2);
  Unlock();
  GO(7);
  MakeIndex("LAST", "last");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_FALSE(IsCurrentExclusive());
  EXPECT_EQ(RecNo(), 7);
  auto f = OpenFile("last.NDX");
  EXPECT_EQ(test::Walk(*f), SimpleSort("LAST", false));

  // Another open of the table (a second program) keeps the build from starting.
  std::unique_ptr<platform::File> other;
  // Opened outside the engine and denying nothing to others. That the file is open at all is
  // enough to refuse exclusive use, and the build must then return to shared use.
  ASSERT_EQ(
      platform::Env::Default().OpenFile(Path("people.DBF"),
                                        {platform::Access::kReadOnly, platform::Share::kDenyNone,
                                         platform::Disposition::kOpenExisting},
                                        &other),
      0);
  MakeIndex("AMOUNT", "amount");
  EXPECT_EQ(ErrorCode(), 225);
  EXPECT_EQ(ErrorMsg(), Path("people.DBF") + " [MakeIndex(<...>," + Path("amount.NDX") + ")]");
  EXPECT_FALSE(IsCurrentExclusive());
  GO(3);  // the table is usable again
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(IndexBuildTest, FailedBuildsRemoveTheRunFile) {
  ASSERT_TRUE(USE("people"));
  ASSERT_TRUE(ALock());
  Fill(500, 4);
  Unlock();
  // 50 pointers for 500 records force the build through a temporary file, so the faults aimed at
  // DUZ have something to hit.
  SetIndexBuildSortPointers(50);
  const struct {
    platform::Fault fault;
    std::uint16_t code;
  } kCases[] = {
      {{platform::FaultOp::kWrite, platform::kDiskFull, 0, 1, "DUZ"}, platform::kDiskFull},
      {{platform::FaultOp::kRead, platform::kReadFault, 3, 1, "DUZ"}, platform::kReadFault},
      {{platform::FaultOp::kWrite, platform::kShortTransfer, 0, 1, "fail.NDX"}, 29},
      {{platform::FaultOp::kRead, platform::kReadFault, 0, 1, "people.DBF"}, platform::kReadFault},
  };
  for (const auto& c : kCases) {
    env_.ClearFaults();
    env_.Arm(c.fault);
    recording_.tempFiles.clear();
    MakeIndex("LAST", "fail");
    EXPECT_EQ(ErrorCode(), c.code) << c.fault.pathContains;
    EXPECT_NE(ErrorMsg().find("[MakeIndex]"), std::string::npos) << ErrorMsg();
    ExpectNoTempFileLeft();
    EXPECT_FALSE(IsCurrentExclusive());
  }
  env_.ClearFaults();
  // Builds under the same name as the failed attempts, so whatever they left behind must not stand
  // in the way.
  MakeIndex("LAST", "fail");
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
}

TEST_F(IndexBuildTest, TooLittleDiskSpace) {
  ASSERT_TRUE(USE("people exclusive"));
  Fill(1000, 6);
  recording_.freeKiB = 3;
  MakeIndex("LAST", "last");
  EXPECT_EQ(ErrorCode(), 227);
  // 14 * 1000 bytes of entries; 4 levels of 40, 1, 0 and 0 nodes, each level + 512 bytes.
  EXPECT_EQ(ErrorMsg(), "Available disk space: 3 KBytes;needed: " +
                            std::to_string((14 * 1000 + 512 * 41 + 512 * 2 + 512 + 512) / 1024) +
                            " KBytes [MakeIndex]");
  recording_.freeKiB = -1;  // unknown: the build goes ahead
  MakeIndex("LAST", "last");
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
}

TEST_F(IndexBuildTest, KeyMakerIndexes) {
  ASSERT_TRUE(USE("people exclusive"));
  Add("SMITH", 1);
  Add("BROWN", 2);
  Add("SMYTHE", 3);
  Add("ADAMS", 4);
  GoTop();
  const KeyMaker byLast = [] { return GetC("LAST") + std::string(10 - GetC("LAST").size(), ' '); };
  // This overload takes the name first and the key function second, the other way round from the
  // expression form. The results below show the second flag reversing the order and the third
  // turning keys into sound codes.
  MakeIndex("plain", byLast, false, false, false);
  MakeIndex("desc", byLast, false, true, false);
  MakeIndex("sound UNIQUE", byLast, false, false, true);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  const auto records = [this](const std::string& name) {
    auto f = OpenFile(name);
    std::vector<std::uint32_t> out;
    for (const auto& e : test::Walk(*f)) out.push_back(e.second);
    return out;
  };
  EXPECT_EQ(records("plain.NDX"), (std::vector<std::uint32_t>{4, 2, 1, 3}));
  EXPECT_EQ(records("desc.NDX"), (std::vector<std::uint32_t>{3, 1, 2, 4}));
  // SMITH and SMYTHE share the code S530, so the unique index keeps record 1 and drops record 3.
  // UNIQUE in the name is enough, with the flags left false.
  EXPECT_EQ(records("sound.NDX"), (std::vector<std::uint32_t>{4, 2, 1}));  // S530 once
  auto sound = OpenFile("sound.NDX");
  EXPECT_EQ(sound->header().keyLength, 4);
  EXPECT_EQ(sound->header().unique, 1);
  // A function cannot be stored in the file, so the header carries a marker where an expression
  // would stand.
  EXPECT_EQ(sound->header().expression, KeyMakerMarker());
  auto desc = OpenFile("desc.NDX");
  EXPECT_EQ(desc->header().keyTypeLetter(), 'C');
  // Descending order is made by storing transformed keys, so an ordinary forward walk meets the
  // highest name first.
  EXPECT_EQ(test::Walk(*desc).front().first, DescendingKey("SMYTHE    "));
}

TEST_F(IndexBuildTest, IndexOnClosesTheIndexesAndOpensTheNewOneAsOrderOne) {
  ASSERT_TRUE(USE("people exclusive"));
  Add("SMITH", 30);
  Add("BROWN", 10);
  Add("JONES", 20);
  MakeIndex("AMOUNT", "amount");
  SetIndexTo("amount", 1);
  ASSERT_EQ(Order(), (Records{2, 3, 1}));
  Index_On("LAST", "last");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(CurrentOrder(), 1);
  // Names and amounts happen to give the same order 2 3 1, so the file names are what prove that
  // the new index took over.
  EXPECT_EQ(GetIndexHooks().indexFileName(1), Path("last.NDX"));
  EXPECT_EQ(GetIndexHooks().indexFileName(2), "");
  EXPECT_EQ(Order(), (Records{2, 3, 1}));
  Find("JONES");
  EXPECT_TRUE(Found());
  EXPECT_EQ(RecNo(), 3);
  Add("ADAMS", 5);  // kept in step afterwards
  EXPECT_EQ(Order(), (Records{4, 2, 3, 1}));

  Index_On([] { return GetC("LAST").substr(0, 1); }, "initial DESCENDING");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(Order(), (Records{1, 3, 2, 4}));

  Index_On("LAST", "  ");  // an empty name does nothing
  EXPECT_EQ(ErrorCode(), 0);
  // Nothing is built for the blank name, yet the index that was open has been closed.
  EXPECT_EQ(GetIndexHooks().indexFileName(1), "");
  EXPECT_FALSE(std::filesystem::exists(Path(".NDX")));
}

TEST_F(IndexBuildTest, ProgressReachesTheTotals) {
  ASSERT_TRUE(USE("people exclusive"));
  Fill(40000, 8);
  std::vector<IndexBuildProgress> seen;
  SetIndexBuildProgress([&](const IndexBuildProgress& p) { seen.push_back(p); });
  MakeIndex("LAST", "last UNIQUE");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  ASSERT_GE(seen.size(), 4u);
  using Phase = IndexBuildProgress::Phase;
  // Returns the final report of a phase, or a default one if the phase was never reported.
  const auto last = [&](Phase phase) {
    IndexBuildProgress out;
    for (const auto& p : seen) {
      if (p.phase == phase) out = p;
    }
    return out;
  };
  EXPECT_EQ(last(Phase::kCollecting).done, 40000u);
  EXPECT_EQ(last(Phase::kCollecting).total, 40000u);
  // Writing counts the entries taken in, not the keys kept: the unique index holds at most 320
  // keys, yet the count reaches 40000.
  EXPECT_EQ(last(Phase::kWriting).done, 40000u);
  EXPECT_EQ(last(Phase::kWriting).total, 40000u);
  // Phases must come in the order of their enum values, and the count must not fall within a
  // phase. Equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
    return std::tie(a.phase, a.done) < std::tie(b.phase, b.done);
  }));
}

TEST_F(IndexBuildTest, AnExceptionFromTheCallerEndsTheBuildCleanly) {
  ASSERT_TRUE(USE("people"));
  ASSERT_TRUE(ALock());
  Fill(40000, 10);
  Unlock();
  SetIndexBuildSortPointers(1000);
  // Not derived from std::exception, so the test also shows that a foreign type passes through
  // MakeIndex unchanged.
  struct Cancelled {};
  SetIndexBuildProgress([](const IndexBuildProgress& p) {
    // Thrown during writing, when the run file already exists and the table is held exclusively,
    // so both have to be undone on the way out.
    if (p.phase == IndexBuildProgress::Phase::kWriting) throw Cancelled{};
  });
  EXPECT_THROW(MakeIndex("LAST", "last"), Cancelled);
  EXPECT_FALSE(recording_.tempFiles.empty());
  ExpectNoTempFileLeft();
  EXPECT_FALSE(IsCurrentExclusive());
  // Without this the next build would be cancelled in the same way.
  SetIndexBuildProgress({});
  MakeIndex("LAST", "last");
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
}

class ReindexTest : public IndexBuildTest {
 protected:
  // Builds the indexes first and opens them afterwards, since a file that is open cannot be built
  // over. A failed ASSERT in here ends this helper alone; the calling test goes on.
  void OpenThree(const char* use, bool uniqueAmount = false) {
    ASSERT_TRUE(USE(use));
    ASSERT_TRUE(ALock());
    Fill(600, 9);
    Unlock();
    MakeIndex("LAST", "last");
    MakeIndex("AMOUNT", uniqueAmount ? "amount UNIQUE" : "amount");
    MakeIndex("BORN", "born");
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    SetIndexTo("last", 1);
    SetIndexTo("amount", 2);
    SetIndexTo("born", 3);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  }
};

TEST_F(ReindexTest, ReindexAfterRewritesGivesTheBytesOfAFreshBuild) {
  OpenThree("people exclusive");
  Set_Order_To(2);
  std::mt19937 rng(4);
  for (int i = 0; i < 400; ++i) {
    GO(1 + rng() % 600);
    // 50 possible names over 400 rewrites create many duplicates and move keys about, so the trees
    // drift from the shape of a fresh build before Reindex.
    SetC("LAST", "R" + std::to_string(rng() % 50));
    SetReal("AMOUNT", static_cast<double>(rng() % 1000));
    Replace();
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg() << " " << i;
  }
  Reindex();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(CurrentOrder(), 2);
  MakeIndex("LAST", "fresh_last");
  MakeIndex("AMOUNT", "fresh_amount");
  MakeIndex("BORN", "fresh_born");
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(ReadFileBytes(Path("last.NDX")), ReadFileBytes(Path("fresh_last.NDX")));
  EXPECT_EQ(ReadFileBytes(Path("amount.NDX")), ReadFileBytes(Path("fresh_amount.NDX")));
  EXPECT_EQ(ReadFileBytes(Path("born.NDX")), ReadFileBytes(Path("fresh_born.NDX")));
  // The indexes are open again in their slots and kept in step.
  EXPECT_EQ(GetIndexHooks().indexFileName(1), Path("amount.NDX"));
  Set_Order_To(1);
  Records expected;
  for (const auto& e : SimpleSort("LAST", false)) expected.push_back(e.second);
  EXPECT_EQ(Order(), expected);
}

TEST_F(ReindexTest, ReindexKeepsOptionsAndKeyMakers) {
  OpenThree("people exclusive", true);
  const KeyMaker initial = [] { return GetC("LAST").substr(0, 2); };
  MakeIndex("initial", initial, false, true, false);
  // The option and the function are passed again on opening, because the header has just the
  // marker for such an index.
  SetIndexTo("initial DESCENDING", initial, 4);
  Set_Order_To(0);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  const Bytes amount = ReadFileBytes(Path("amount.NDX"));
  const Bytes desc = ReadFileBytes(Path("initial.NDX"));
  std::filesystem::remove(Path("amount.NDX"));  // rebuilt from what the open index knows
  Reindex();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(ReadFileBytes(Path("amount.NDX")), amount);
  EXPECT_EQ(ReadFileBytes(Path("initial.NDX")), desc);
  EXPECT_FALSE(GetIndexHooks().ascending(4));
  Set_Order_To(4);
  GoTop();
  // ZHANG has the highest initial among the names, so it leads in descending order.
  EXPECT_EQ(GetC("LAST").substr(0, 1), "Z");
}

TEST_F(ReindexTest, PackAfterTheIndexesWereClosedRebuildsNothing) {
  OpenThree("people exclusive");
  CloseIndexes();
  // Record numbers change in the pack, but a closed index is not touched: its bytes stay as they
  // were.
  const Bytes before = ReadFileBytes(Path("last.NDX"));
  GO(3);
  DeleteRec();
  ASSERT_TRUE(Pack());
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(RecCount(), 599);
  EXPECT_EQ(ReadFileBytes(Path("last.NDX")), before);
}

TEST_F(ReindexTest, AFailedRebuildLeavesTheOtherIndexesOpenAndMaintained) {
  OpenThree("people exclusive");
  Set_Order_To(2);
  env_.Arm({platform::FaultOp::kWrite, platform::kDiskFull, 0, 1, "amount.NDX"});
  Reindex();
  env_.ClearFaults();
  EXPECT_EQ(ErrorCode(), platform::kDiskFull);
  EXPECT_EQ(ErrorMsg(), " [MakeIndex]");
  // With the amount index closed, position 1 names last again; slot 2 stays empty and born does
  // not move up.
  EXPECT_EQ(GetIndexHooks().indexFileName(1), Path("last.NDX"));
  EXPECT_EQ(GetIndexHooks().indexFileName(2), "");
  EXPECT_EQ(GetIndexHooks().indexFileName(3), Path("born.NDX"));
  // Add asserts that the error code is 0, so the failure of the rebuild is cleared first.
  SetErrorCode(0);
  Add("AAAA", 1);  // still kept in step
  for (const char* name : {"last.NDX", "born.NDX"}) {
    auto f = OpenFile(name);
    EXPECT_TRUE(CheckTree(*f, 601).ok()) << name;
  }
}

TEST_F(ReindexTest, PackWhoseIndexRebuildFailsReportsTheFailure) {
  OpenThree("people exclusive");
  GO(3);
  DeleteRec();
  env_.Arm({platform::FaultOp::kWrite, platform::kDiskFull, 0, 1, "amount.NDX"});
  // False reports the failed index, not the pack: the deleted record is gone, as the count of 599
  // shows.
  EXPECT_FALSE(Pack());
  env_.ClearFaults();
  EXPECT_EQ(ErrorCode(), platform::kDiskFull);
  // The records are packed all the same; the other indexes are rebuilt and kept open.
  EXPECT_EQ(RecCount(), 599);
  EXPECT_EQ(GetIndexHooks().indexFileName(2), "");
  for (const char* name : {"last.NDX", "born.NDX"}) {
    auto f = OpenFile(name);
    EXPECT_TRUE(CheckTree(*f, 599).ok()) << name;
  }
}

TEST_F(ReindexTest, ReindexWithoutTableOrIndexes) {
  Reindex();
  EXPECT_EQ(ErrorCode(), 215);
  EXPECT_EQ(ErrorMsg(), "No database open in current work area [Reindex]");
  ASSERT_TRUE(USE("people exclusive"));
  Reindex();
  EXPECT_EQ(ErrorCode(), 221);
  EXPECT_EQ(ErrorMsg(), "No open indexes with " + Path("people.DBF") + " [Reindex]");
}

TEST_F(ReindexTest, PackRebuildsTheOpenIndexes) {
  for (const char* use : {"people exclusive", "people"}) {
    // Starts each pass from an empty table, since the pass before left its packed records and an
    // extra one behind.
    ASSERT_TRUE(CreateTable(
        Path("people.DBF"),
        {{"LAST", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"NOTE", 'C', 3, 0}}));
    OpenThree(use);
    std::mt19937 rng(12);
    for (int r = 1; r <= 600; ++r) {
      if (rng() % 3 == 0) {
        GO(r);
        // On the shared table a record is locked before it is marked deleted; the same steps also
        // run in the exclusive pass.
        ASSERT_TRUE(RLock());
        DeleteRec();
        UnlockRec(r);
      }
    }
    ASSERT_TRUE(Pack());
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    const std::int64_t count = RecCount();
    // Makes sure the pack really removed records, so that the rebuilt indexes have to hold new
    // record numbers.
    ASSERT_LT(count, 600);
    const bool shared = std::string(use) == "people";
    EXPECT_EQ(IsCurrentExclusive(), !shared);
    // Indexes of a shared table are opened shared again: logged into the semaphore file.
    EXPECT_EQ(std::filesystem::exists(IndexSemaphoreFileName()), shared);
    for (const char* name : {"last.NDX", "amount.NDX", "born.NDX"}) {
      auto f = OpenFile(name);
      const bool unique = f->header().unique != 0;
      const TreeCheckResult check =
          CheckTree(*f, unique ? std::nullopt : std::optional(static_cast<std::uint32_t>(count)));
      EXPECT_TRUE(check.ok()) << name << ": " << check.problems.front();
      EXPECT_EQ(test::Walk(*f), SimpleSort(f->header().expression, unique)) << name;
    }
    // Still maintained (and, on the shared table, shared: appends go through the brackets).
    ASSERT_TRUE(ALock());
    // -5000 lies below the lowest amount Fill can make, -1000.00, so under order 2 the new record
    // must come first, and its number is count + 1.
    Add("AAAAA", -5000);
    Unlock();
    Set_Order_To(2);
    GoTop();
    EXPECT_EQ(RecNo(), count + 1);
    // Closes the table and its indexes so that the next pass can create the files anew.
    USE("");
  }
}

}  // namespace
}  // namespace payquill
