// An in-memory stand-in for the work areas the expression module reads: tables of raw record
// images with a field list, an alias and a current record, plus memo texts by block number.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "expr/expr_module.h"
#include "expr/work_area_access.h"

namespace payquill::expr {

struct FakeField {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

struct FakeTable {
  std::string alias;
  std::vector<FakeField> fields;
  std::vector<std::string> records;  // record images: deleted byte, then the fields' bytes
  int recNo = 1;
  std::map<int, std::vector<std::string>> memos;  // block -> lines

  // Appends a record from the fields' texts (padded with blanks to their lengths).
  void Add(const std::vector<std::string>& values, bool deleted = false);
};

class FakeWorkAreas final : public WorkAreaAccess {
 public:
  FakeWorkAreas() { SetWorkAreaAccess(this); }
  ~FakeWorkAreas() override { SetWorkAreaAccess(nullptr); }

  FakeTable& Open(int area, std::string alias, std::vector<FakeField> fields);
  void Select(int area) { current_ = area; }
  FakeTable& table(int area) { return tables_.at(area); }

  int CurrentArea() const override { return current_; }
  bool IsOpen(int area) const override { return tables_.count(area) != 0; }
  std::string_view Alias(int area) const override;
  int FieldCount(int area) const override;
  FieldInfo Field(int area, int fieldNo) const override;
  FieldBytes ReadField(int area, int fieldNo) const override;
  std::int32_t RecNo(int area) const override;
  bool IsDeleted(int area) const override;
  void ReadMemo(int area, std::int32_t block, MemoLineSink& sink) const override;

 private:
  const FakeTable* Find(int area) const;

  std::map<int, FakeTable> tables_;
  int current_ = 1;
};

}  // namespace payquill::expr
