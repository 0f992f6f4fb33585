// Test support: a data source over an in-memory table, and a link that records what it is
// told. The table keeps a work-area-like field buffer (deleted mark, then one slot per field
// in the field-buffer layout) and moves a cursor over a vector of record images the way the
// engine's work area does: record numbers from 1, count + 1 at the end with a blank buffer,
// the beginning flag after a step back past the first record.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/field_slot.h"
#include "table/data_link.h"
#include "table/data_set.h"
#include "table/data_source.h"
#include "table/field.h"

namespace payquill::testing {

struct FieldDef {
  std::string name;
  char type;
  std::uint8_t width;
  std::uint8_t decimals;
};

class MemoryTable : public TKsDataSource {
 public:
  explicit MemoryTable(std::vector<FieldDef> defs) : defs_(std::move(defs)) {
    std::size_t offset = 1;
    for (const FieldDef& d : defs_) {
      offsets_.push_back(offset);
      offset += FieldSlotSize(d.type, d.width, d.decimals);
    }
    buffer_.assign(offset, 0);
    ClearFields();
  }

  // The default table of most tests: id N(6), name C(10).
  static std::vector<FieldDef> IdName() { return {{"id", 'N', 6, 0}, {"name", 'C', 10, 0}}; }

  // Creates the data set's fields over the field buffer and opens the data set.
  void OpenDataSet() {
    AddFields();
    DataSet()->Open();
  }
  void AddFields() {
    for (std::size_t i = 0; i < defs_.size(); ++i) {
      DataSet()->AddField(defs_[i].name, defs_[i].type, Slot(i), defs_[i].decimals, defs_[i].width);
    }
  }

  std::uint8_t* Slot(std::size_t field) { return buffer_.data() + offsets_[field]; }
  std::span<std::uint8_t> SlotSpan(std::size_t field) {
    return {Slot(field),
            FieldSlotSize(defs_[field].type, defs_[field].width, defs_[field].decimals)};
  }
  std::vector<std::uint8_t>& FieldBuffer() { return buffer_; }

  // Appends records with id = first .. first + n - 1 and name "r<id>" (table-side only).
  void AddRecords(int n, int first = 1) {
    for (int i = 0; i < n; ++i) {
      const int id = first + i;
      std::vector<std::uint8_t> image(buffer_.size(), 0);
      std::span<std::uint8_t> all(image);
      PutIntSlot(all.subspan(offsets_[0], 4), id);
      if (defs_.size() > 1 && defs_[1].type == 'C') {
        PutTextSlot(all.subspan(offsets_[1], defs_[1].width + 1u), "r" + std::to_string(id));
      }
      records_.push_back(image);
    }
    if (recNo_ == 0 && !records_.empty()) {
      recNo_ = 1;
      bof_ = eof_ = false;
      Read();
    }
  }
  // The id stored in record `recNo` (1-based) and in a record buffer of the data set.
  std::int32_t IdOfRecord(std::int32_t recNo) const {
    return GetIntSlot(std::span<const std::uint8_t>(records_[recNo - 1]).subspan(offsets_[0], 4));
  }
  static std::int32_t IdOfBuffer(const TKsDataSet& ds, const std::uint8_t* buffer) {
    return GetIntSlot(std::span<const std::uint8_t>(buffer + ds.Fields(0)->Offset(), 4));
  }
  bool RecordDeleted(std::int32_t recNo) const { return records_[recNo - 1][0] != 0; }
  std::int32_t Count() const { return static_cast<std::int32_t>(records_.size()); }
  std::int32_t RecNo() const { return recNo_; }
  bool AtEof() const { return eof_; }
  bool AtBof() const { return bof_; }
  void GoTo(std::int32_t recNo) {
    std::int32_t b = recNo;
    SetToBookmark(b);
  }
  std::vector<std::uint8_t>& Record(std::int32_t recNo) { return records_[recNo - 1]; }

  // Test controls.
  bool writesSucceed = true;  // false: _Post/_Insert/_Delete/_Restore fail (lock failure)
  std::vector<std::string>* log = nullptr;
  std::set<std::string> logged = {"_Post", "_Insert", "_Delete", "_Restore"};
  int reads = 0;  // records read into the field buffer
  std::map<std::int32_t, std::vector<std::string>> memos;

  // --- The eighteen operations ---
  std::uint16_t GetBookmarkSize() override { return 4; }
  void GetMField(std::string_view fieldName, const std::vector<std::string>& lines) override {
    Log("GetMField");
    for (std::size_t i = 0; i < defs_.size(); ++i) {
      if (defs_[i].name == fieldName && defs_[i].type == 'M') {
        const std::int32_t block = nextBlock_++;
        memos[block] = lines;
        PutIntSlot(SlotSpan(i), block);
      }
    }
  }
  std::uint16_t SetToBookmark(std::int32_t& bookmark) override {
    Log("SetToBookmark");
    if (bookmark >= 1 && bookmark <= Count()) {
      bof_ = eof_ = false;
      recNo_ = bookmark;
      Read();
      return 0;
    }
    recNo_ = Count() + 1;
    eof_ = true;
    if (Count() == 0) {
      bof_ = true;
      ClearFields();
    }
    return 212;
  }
  void ClearFields() override {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    for (std::size_t i = 0; i < defs_.size(); ++i) {
      if (defs_[i].type == 'C') PutTextSlot(SlotSpan(i), std::string(defs_[i].width, ' '));
      if (defs_[i].type == 'D') PutTextSlot(SlotSpan(i), "  /  /  ");
    }
  }
  std::uint8_t GetBookmark(std::int32_t& bookmark) override {
    bookmark = recNo_;
    return eof_ ? 2 : bof_ ? 1 : 0;
  }
  void GetMemo(std::int32_t block, std::vector<std::string>& lines) override {
    lines.clear();
    if (block == 0) return;
    lines = memos[block];
  }
  std::int32_t GetRecordCount() override { return Count(); }
  bool IsRecordDeleted() override { return buffer_[0] != 0; }
  bool TableDelete() override { return Mark(true, "_Delete"); }
  bool TableFirst() override {
    Log("_First");
    if (Count() > 0) {
      recNo_ = 1;
      bof_ = eof_ = false;
      Read();
    }
    return true;
  }
  bool TableInsert() override {
    Log("_Insert");
    if (!writesSucceed) return false;
    records_.push_back(buffer_);
    recNo_ = Count();
    bof_ = eof_ = false;
    return true;
  }
  bool TableLast() override {
    Log("_Last");
    if (Count() > 0) {
      recNo_ = Count();
      bof_ = eof_ = false;
      Read();
    }
    return true;
  }
  bool TableMoveBy(std::int32_t distance) override {
    Skip(distance);
    return true;
  }
  bool TableNext() override {
    Log("_Next");
    if (eof_) return false;
    Skip(1);
    return !eof_;
  }
  bool TablePost() override {
    Log("_Post");
    if (!writesSucceed) return false;
    if (recNo_ >= 1 && recNo_ <= Count()) records_[recNo_ - 1] = buffer_;
    return true;
  }
  bool TablePrior() override {
    Log("_Prior");
    if (bof_) return false;
    Skip(-1);
    return !bof_;
  }
  bool TableRefresh() override {
    Log("_Refresh");
    if (Count() == 0) return false;
    Skip(0);
    return !eof_;
  }
  bool TableRestore() override { return Mark(false, "_Restore"); }

 private:
  void Log(const std::string& op) {
    if (log != nullptr && logged.count(op) != 0) log->push_back(op);
  }
  void Read() {
    buffer_ = records_[recNo_ - 1];
    ++reads;
  }
  bool Mark(bool deleted, const std::string& op) {
    Log(op);
    if (!writesSucceed) return false;
    if (recNo_ < 1 || recNo_ > Count()) return true;
    records_[recNo_ - 1][0] = deleted ? 1 : 0;
    buffer_[0] = deleted ? 1 : 0;
    return true;
  }
  // The engine's SKIP: n = 0 re-reads; forward past the last record gives the end of file
  // with a blank buffer; backward past the first stays on it with the beginning flag on.
  void Skip(std::int32_t n) {
    if (n == 0) {
      if (Count() > 0 && !eof_) {
        Read();
      } else {
        ClearFields();
      }
      return;
    }
    if (eof_ && n > 0) return;
    if (Count() == 0) {
      bof_ = eof_ = true;
      return;
    }
    if (bof_ && n < 0) return;
    bof_ = eof_ = false;
    for (std::int32_t i = 0; i < (n > 0 ? n : -n); ++i) {
      if (n > 0) {
        if (recNo_ + 1 > Count()) {
          recNo_ = Count() + 1;
          eof_ = true;
          ClearFields();
          return;
        }
        ++recNo_;
      } else {
        if (recNo_ - 1 < 1) {
          recNo_ = 1;
          Read();
          bof_ = true;
          return;
        }
        --recNo_;
      }
      Read();
    }
  }

  std::vector<FieldDef> defs_;
  std::vector<std::size_t> offsets_;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::vector<std::uint8_t>> records_;
  std::int32_t recNo_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  std::int32_t nextBlock_ = 1;
};

// A link that records every notification it is given, as the name of the notification
// (teUpdateState stands for a change of Active or Editing).
class RecordingLink : public TKsDataLink {
 public:
  explicit RecordingLink(std::vector<std::string>* log = nullptr) : log_(log) {}
  ~RecordingLink() override { log_ = nullptr; }
  std::vector<std::string>& Log() { return *log_; }
  std::vector<std::string> own;

 protected:
  void ActiveChanged() override { Add("teUpdateState"); }
  void EditingChanged() override { Add("teUpdateState"); }
  void CheckBrowseMode() override { Add("teCheckBrowseMode"); }
  void DataSetChanged() override { Add("teDataSetChange"); }
  void DataSetScrolled(std::int32_t distance) override {
    Add("teDataSetScroll(" + std::to_string(distance) + ")");
  }
  void LayoutChanged() override { Add("teLayoutChange"); }
  void RecordChanged(TKsField* field) override {
    Add("teFieldChange(" + (field != nullptr ? field->FieldName() : std::string("nil")) + ")");
  }
  void UpdateData() override { Add("teUpdateRecord"); }

 private:
  void Add(const std::string& s) {
    if (log_ != nullptr) {
      log_->push_back(s);
    } else {
      own.push_back(s);
    }
  }
  std::vector<std::string>* log_;
};

}  // namespace payquill::testing
