// A fixture for memo tests on real tables: the engine on a fault-injection Env with the
// memo module installed, and helpers to write and read the memo of the current record.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/engine_test_support.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/table_helpers.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"
#include "memo/memo_stream.h"
#include "memo/memo_test_support.h"

namespace payquill::testing {

class MemoTableTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitMemoModule();
  }
  void TearDown() override {
    CloseAllWorkAreas();
    SetMemoVersion(0x83);
    EngineTest::TearDown();
    TheEngine().hooks.memo = {};
  }

  // Creates "<name>.DBF" with NAME C 12 and NOTE M in the given memo format.
  void CreateNotesTable(const std::string& name, std::uint8_t memoVersion = 0x83) {
    SetMemoVersion(memoVersion);
    ASSERT_TRUE(CreateTable(Path(name + ".DBF"), {{"NAME", 'C', 12, 0}, {"NOTE", 'M', 10, 0}}))
        << ErrorMsg();
  }
};

inline std::int32_t NoteRef() { return GetIntSlot(FieldAddress(FieldNo("NOTE"))); }
inline void SetNoteRef(std::int32_t ref) { PutIntSlot(FieldAddress(FieldNo("NOTE")), ref); }

// Stores `text` through a stream opened for writing; returns the new reference (or -1
// after a stream error).
inline std::int32_t WriteNote(std::string_view text, std::int32_t start = 0) {
  MemoStream s;
  std::int32_t ref = start;
  if (!AssignMemo(s, &ref)) return -1;
  if (s.Rewrite() != 0 || s.Write(text) != 0) return -1;
  if (s.Close() != 0) return -1;
  return ref;
}

// Reads the memo at `ref` through a stream: the lines joined as a user's text.
inline std::string ReadNote(std::int32_t ref) {
  MemoStream s;
  if (!AssignMemo(s, &ref) || s.Reset() != 0) return "<error>";
  MemoLines lines;
  while (!s.Eof()) {
    MemoLine line;
    s.ReadLine(&line);
    lines.push_back(line);
  }
  s.Close();
  return JoinMemoLines(lines);
}

}  // namespace payquill::testing
