/*
 * Builds tables of fixed-width record images in memory and serves them to the expression code
 * through the work area interface. Add lays out an image, and ReadField finds a field again by
 * summing the widths before it, so the two must agree on the layout. Lookups go through Find,
 * which gives null for an area that is not open.
 */
#include "expr/fake_work_areas.h"

namespace payquill::expr {

void FakeTable::Add(const std::vector<std::string>& values, bool deleted) {
  std::string image(1, deleted ? '*' : ' ');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    // Pads a short text and cuts a long one, because a field of another width would shift the
    // offsets of those behind it.
    v.resize(fields[i].length, ' ');
    image += v;
  }
  records.push_back(image);
}

FakeTable& FakeWorkAreas::Open(int area, std::string alias, std::vector<FakeField> fields) {
  FakeTable& t = tables_[area];
  // Opening an area again starts from an empty table, with recNo back at 1.
  t = FakeTable{};
  t.alias = std::move(alias);
  t.fields = std::move(fields);
  return t;
}

const FakeTable* FakeWorkAreas::Find(int area) const {
  auto it = tables_.find(area);
  return it == tables_.end() ? nullptr : &it->second;
}

std::string_view FakeWorkAreas::Alias(int area) const {
  const FakeTable* t = Find(area);
  return t ? std::string_view(t->alias) : std::string_view();
}

int FakeWorkAreas::FieldCount(int area) const {
  const FakeTable* t = Find(area);
  return t ? static_cast<int>(t->fields.size()) : 0;
}

FieldInfo FakeWorkAreas::Field(int area, int fieldNo) const {
  // Field numbers count from 1, and the area must be open.
  const FakeField& f = Find(area)->fields.at(fieldNo - 1);
  return {f.name, f.type, f.length, f.decimals};
}

FieldBytes FakeWorkAreas::ReadField(int area, int fieldNo) const {
  const FakeTable* t = Find(area);
  if (t == nullptr || fieldNo < 1 || fieldNo > static_cast<int>(t->fields.size())) return {};
  const int length = t->fields[fieldNo - 1].length;
  if (t->records.empty() || t->recNo < 1 || t->recNo > static_cast<int>(t->records.size())) {
    return {{}, true, length};
  }
  // Starts past the deletion byte: AMOUNT, field 2 of CHECKS, begins at 1 + 30 = 31.
  int offset = 1;
  for (int i = 0; i < fieldNo - 1; ++i) offset += t->fields[i].length;
  const std::string& image = t->records[t->recNo - 1];
  return {std::string_view(image).substr(offset, length), false, length};
}

std::int32_t FakeWorkAreas::RecNo(int area) const {
  const FakeTable* t = Find(area);
  return t ? t->recNo : 0;
}

bool FakeWorkAreas::IsDeleted(int area) const {
  const FakeTable* t = Find(area);
  if (t == nullptr || t->recNo < 1 || t->recNo > static_cast<int>(t->records.size())) return false;
  return t->records[t->recNo - 1][0] == '*';
}

void FakeWorkAreas::ReadMemo(int area, std::int32_t block, MemoLineSink& sink) const {
  const FakeTable* t = Find(area);
  if (t == nullptr) return;
  auto it = t->memos.find(block);
  if (it == t->memos.end()) return;
  for (const std::string& line : it->second) {
    if (!sink.Line(line)) return;
  }
}

}  // namespace payquill::expr
