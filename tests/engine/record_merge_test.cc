// Rewrites merged field by field into the record as the file holds it: the merge rule on
// images, and two real programs editing one record of a shared table.
#include "engine/record_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "engine/field_buffer.h"
#include "engine/helper_process.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/table_helpers.h"
#include "engine/work_area.h"

namespace payquill {
namespace {

using testing::Bytes;
using testing::HelperProcess;
using testing::ToBytes;

// Two C fields of 3 characters: record image " AAABBB".
std::vector<TFieldDesc> TwoFields() {
  TFieldDesc a;
  a.name = "A";
  a.length = 3;
  a.offset = 1;
  TFieldDesc b = a;
  b.name = "B";
  b.offset = 4;
  return {a, b};
}

struct MergeCase {
  const char* name;
  const char* base;
  const char* stored;
  const char* edited;
  const char* merged;
  std::vector<int> conflicts;
};

TEST(RecordMergeTest, EachUnitTakesTheSideThatChangedItAndBothChangedKeepsStored) {
  const MergeCase cases[] = {
      {"nobody changed anything", " aaabbb", " aaabbb", " aaabbb", " aaabbb", {}},
      {"only this edit changed a", " aaabbb", " aaabbb", " xxxbbb", " xxxbbb", {}},
      {"only the file changed b", " aaabbb", " aaayyy", " aaabbb", " aaayyy", {}},
      {"disjoint fields merge", " aaabbb", " aaayyy", " xxxbbb", " xxxyyy", {}},
      {"same field, other values", " aaabbb", " zzzbbb", " xxxbbb", " zzzbbb", {1}},
      {"same field, same value", " aaabbb", " xxxbbb", " xxxbbb", " xxxbbb", {}},
      {"both fields in conflict", " aaabbb", " zzzqqq", " xxxyyy", " zzzqqq", {1, 2}},
      {"deleted in the file meanwhile", " aaabbb", "*aaabbb", " xxxbbb", "*xxxbbb", {0}},
      {"deleted there, same field too", " aaabbb", "*zzzbbb", " xxxbbb", "*zzzbbb", {0, 1}},
      {"deleted there, nothing changed here", " aaabbb", "*aaabbb", " aaabbb", "*aaabbb", {}},
      {"deleted on both sides", " aaabbb", "*aaabbb", "*xxxbbb", "*xxxbbb", {}},
      {"recalled there, a changed here", "*aaabbb", " aaabbb", "*xxxbbb", " xxxbbb", {}},
      {"deleted here, b changed there", " aaabbb", " aaayyy", "*aaabbb", "*aaayyy", {}},
  };
  const std::vector<TFieldDesc> fields = TwoFields();
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes base = ToBytes(c.base), stored = ToBytes(c.stored), edited = ToBytes(c.edited);
    std::vector<bool> changedHere;
    for (std::size_t n = 0; n <= fields.size(); ++n) {
      const std::size_t at = n == 0 ? 0 : fields[n - 1].offset;
      const std::size_t len = n == 0 ? 1 : fields[n - 1].length;
      changedHere.push_back(
          !std::equal(base.begin() + at, base.begin() + at + len, edited.begin() + at));
    }
    const MergedRecord merged = MergeRecordImages(base, stored, edited, changedHere, fields);
    EXPECT_EQ(std::string(merged.image.begin(), merged.image.end()), c.merged);
    EXPECT_EQ(merged.conflicts, c.conflicts);
  }
}

// Another tool writes "12.5" where this engine writes "12.50", and a text slot may hold a
// shorter text than the field: neither is a change made by this edit.
TEST(RecordMergeTest, ChangedUnitsIgnoresLayoutThatReadsBackTheSame) {
  TFieldDesc name;
  name.name = "NAME";
  name.length = 4;
  name.offset = 1;
  TFieldDesc amount;
  amount.name = "AMOUNT";
  amount.type = 'N';
  amount.length = 6;
  amount.decimals = 2;
  amount.offset = 5;
  const std::vector<TFieldDesc> fields = {name, amount};
  const std::vector<std::size_t> offsets = FieldSlotOffsets(fields);
  const DateFormat format = CurrentDateFormat();
  const Bytes base = ToBytes(" ab    12.5");
  Bytes baseBuffer(offsets.back());
  RecordToFieldBuffer(base, fields, offsets, baseBuffer, format);

  Bytes editedBuffer = baseBuffer;
  Bytes edited = base;
  FieldBufferToRecord(editedBuffer, fields, offsets, edited, format);
  EXPECT_EQ(std::string(edited.begin(), edited.end()), " ab   12.50");
  EXPECT_EQ(ChangedUnits(base, edited, baseBuffer, editedBuffer, fields, offsets),
            (std::vector<bool>{false, false, false}));

  editedBuffer[offsets[1]] = 2;  // "ab" as a text of length 2: the same bytes once written
  edited = base;
  FieldBufferToRecord(editedBuffer, fields, offsets, edited, format);
  EXPECT_EQ(ChangedUnits(base, edited, baseBuffer, editedBuffer, fields, offsets),
            (std::vector<bool>{false, false, false}));

  editedBuffer[offsets[1] + 1] = 'x';
  editedBuffer[0] = 1;
  edited = base;
  FieldBufferToRecord(editedBuffer, fields, offsets, edited, format);
  EXPECT_EQ(ChangedUnits(base, edited, baseBuffer, editedBuffer, fields, offsets),
            (std::vector<bool>{true, true, false}));
}

// This process is one copy of the program; the helper process is another.
class TwoProgramReplaceTest : public testing::EngineTest {
 protected:
  void TearDown() override {
    CloseAllWorkAreas();
    EngineTest::TearDown();
  }
  // A new table with one record: ID 1, NAME "ann", CITY "rome", AMOUNT 10.
  std::string NewTable(const std::string& name) {
    const std::string file = Path(name + ".DBF");
    EXPECT_TRUE(testing::CreateTable(
        file,
        {{"ID", 'N', 4, 0}, {"NAME", 'C', 12, 0}, {"CITY", 'C', 12, 0}, {"AMOUNT", 'N', 10, 2}}));
    EXPECT_TRUE(USE(file + " exclusive"));
    ClearRecord();
    testing::SetInt("ID", 1);
    testing::SetC("NAME", "ann");
    testing::SetC("CITY", "rome");
    testing::SetReal("AMOUNT", 10);
    Append();
    USE("");
    return file;
  }
  static std::string Text(std::string_view field) {
    std::string s = testing::GetC(field);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  HelperProcess other;
};

struct TwoProgramCase {
  const char* name;
  const char* ourField;
  const char* ourValue;
  const char* theirCommand;  // "" when the other program writes nothing
  const char* wantName;
  const char* wantCity;
  double wantAmount;
  bool wantDeleted;
  std::vector<int> wantConflicts;
};

// The lost update: this copy read record 1, the other program rewrote it, and this copy's
// Replace then wrote its whole buffer over the other program's values.
TEST_F(TwoProgramReplaceTest, ReplaceKeepsWhatTheOtherProgramStoredSinceTheRead) {
  const TwoProgramCase cases[] = {
      {"disjoint fields", "NAME", "amy", "set 1 CITY oslo", "amy", "oslo", 10, false, {}},
      {"other number field", "NAME", "amy", "set 1 AMOUNT 55.25", "amy", "rome", 55.25, false, {}},
      {"same field: stored wins", "NAME", "amy", "set 1 NAME bob", "bob", "rome", 10, false, {2}},
      {"same field, same value", "NAME", "amy", "set 1 NAME amy", "amy", "rome", 10, false, {}},
      {"deleted meanwhile", "CITY", "pisa", "delete 1", "ann", "pisa", 10, true, {0}},
      {"no other change", "NAME", "amy", "", "amy", "rome", 10, false, {}},
  };
  int i = 0;
  for (const TwoProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = NewTable("t" + std::to_string(++i));
    ASSERT_TRUE(USE(file));
    GO(1);
    testing::SetC(c.ourField, c.ourValue);  // typed here, not yet written
    ASSERT_EQ(other.Ask("use " + file), "ok 1 0");
    if (*c.theirCommand != '\0') {
      ASSERT_EQ(other.Ask(c.theirCommand), "ok 1");
    }
    ASSERT_EQ(other.Ask("close"), "ok 1");

    ASSERT_TRUE(RLock());
    env_.ResetCounts();
    Replace();
    EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
    EXPECT_EQ(env_.Calls(platform::FaultOp::kWrite), 1);  // one record write, as ever
    Unlock();
    EXPECT_EQ(ReplaceConflicts(), c.wantConflicts);
    // The buffer shows the record as written ...
    EXPECT_EQ(Text("NAME"), c.wantName);
    EXPECT_EQ(Text("CITY"), c.wantCity);
    // ... and so does the file.
    GO(1);
    EXPECT_EQ(Text("NAME"), c.wantName);
    EXPECT_EQ(Text("CITY"), c.wantCity);
    EXPECT_DOUBLE_EQ(testing::GetReal("AMOUNT"), c.wantAmount);
    EXPECT_EQ(Deleted(), c.wantDeleted);
    EXPECT_EQ(testing::GetInt("ID"), 1);
    USE("");
  }
}

// A Replace that could not read the record back writes nothing and leaves the caller's
// buffer and its origin: the same Replace later still merges.
TEST_F(TwoProgramReplaceTest, FailedReReadWritesNothingAndTheRetryStillMerges) {
  const std::string file = NewTable("t");
  ASSERT_TRUE(USE(file));
  GO(1);
  testing::SetC("NAME", "amy");
  ASSERT_EQ(other.Ask("use " + file), "ok 1 0");
  ASSERT_EQ(other.Ask("set 1 CITY oslo"), "ok 1");
  ASSERT_TRUE(RLock());
  env_.ResetCounts();
  env_.Arm(platform::Fault(platform::FaultOp::kRead, platform::kReadFault));
  Replace();
  EXPECT_NE(ErrorCode(), 0);
  EXPECT_EQ(env_.Calls(platform::FaultOp::kWrite), 0);
  EXPECT_EQ(Text("NAME"), "amy");
  EXPECT_EQ(Text("CITY"), "rome");

  env_.ClearFaults();
  Replace();
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  Unlock();
  GO(1);
  EXPECT_EQ(Text("NAME"), "amy");
  EXPECT_EQ(Text("CITY"), "oslo");
}

}  // namespace
}  // namespace payquill
