// Shared set-up of the data-aware control tests: an in-memory table with an id, a name and a
// notes memo, opened as a data set, and a confirmation box answered from a script.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "controls/record_commands.h"
#include "table/component_layer.h"
#include "table/memory_table.h"

namespace payquill::testing {

class ScriptedConfirm {
 public:
  void Answer(bool ok) { answers_.push_back(ok); }
  const std::vector<std::string>& Asked() const { return asked_; }
  TKsConfirm Box() {
    return [this](QWidget*, const QString& text) {
      asked_.push_back(text.toStdString());
      if (answers_.empty()) {
        ADD_FAILURE() << "unexpected question " << text.toStdString();
        return false;
      }
      const bool ok = answers_.front();
      answers_.pop_front();
      return ok;
    };
  }

 private:
  std::deque<bool> answers_;
  std::vector<std::string> asked_;
};

class ControlsTest : public ::testing::Test {
 protected:
  static std::vector<FieldDef> Defs() {
    return {{"id", 'N', 6, 0}, {"name", 'C', 10, 0}, {"notes", 'M', 10, 0}};
  }
  void SetUp() override { InitComponentLayer(TKsSystemFormats{}); }
  void TearDown() override { ShutdownComponentLayer(); }

  // Opens the table's data set over `records` records with ids 1..records.
  void Open(int records) {
    table_.AddRecords(records);
    table_.OpenDataSet();
  }
  // Gives record `recNo` the memo `lines` (stored under a block of its own).
  void SetMemo(std::int32_t recNo, std::vector<std::string> lines) {
    const std::int32_t block = 1000 + recNo;
    table_.memos[block] = std::move(lines);
    const std::size_t offset = table_.Slot(2) - table_.FieldBuffer().data();
    std::vector<std::uint8_t>& image = table_.Record(recNo);
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(block >> (8 * i));
  }
  // The block of the memo the table stored last (stored blocks count from 1; the test's own
  // memos lie at 1000 and above).
  std::int32_t LastStoredBlock() const {
    std::int32_t last = 0;
    for (const auto& [block, lines] : table_.memos) {
      if (block < 1000) last = std::max(last, block);
    }
    return last;
  }
  std::int32_t MemoBlockOf(std::int32_t recNo) {
    const std::size_t offset = table_.Slot(2) - table_.FieldBuffer().data();
    const std::vector<std::uint8_t>& image = table_.Record(recNo);
    std::int32_t block = 0;
    for (int i = 0; i < 4; ++i) block |= static_cast<std::int32_t>(image[offset + i]) << (8 * i);
    return block;
  }
  std::string NameOf(std::int32_t recNo) {
    const std::size_t offset = table_.Slot(1) - table_.FieldBuffer().data();
    const std::vector<std::uint8_t>& image = table_.Record(recNo);
    const std::size_t length = image[offset];
    std::string text(reinterpret_cast<const char*>(&image[offset + 1]), length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  TKsDataSet& DataSet() { return *table_.DataSet(); }
  // The id of the data set's active record.
  std::int32_t ActiveId() { return MemoryTable::IdOfBuffer(DataSet(), DataSet().ActiveBuffer()); }

  MemoryTable table_{Defs()};
  ScriptedConfirm confirm_;
};

}  // namespace payquill::testing
