#include "expr/engine_work_areas.h"

#include "engine/work_area.h"
#include "memo/memo_module.h"

namespace payquill::expr {
namespace {

// Reads the engine's work-area table directly: field lists of the data files, and field
// values from the record image of each table's current record (not the typed field buffer).
class EngineAreas final : public WorkAreaAccess {
 public:
  int CurrentArea() const override { return CurrentWorkArea(); }

  bool IsOpen(int area) const override { return WorkAreaAt(area) != nullptr; }

  std::string_view Alias(int area) const override {
    const TWorkArea* a = WorkAreaAt(area);
    return a != nullptr ? std::string_view(a->alias) : std::string_view();
  }

  int FieldCount(int area) const override {
    const TWorkArea* a = WorkAreaAt(area);
    return a != nullptr ? static_cast<int>(a->dbf.fields.size()) : 0;
  }

  FieldInfo Field(int area, int fieldNo) const override {
    const TFieldDesc* f = Desc(WorkAreaAt(area), fieldNo);
    if (f == nullptr) return {};
    return {f->name, f->type, f->length, f->decimals};
  }

  FieldBytes ReadField(int area, int fieldNo) const override {
    const TWorkArea* a = WorkAreaAt(area);
    const TFieldDesc* f = Desc(a, fieldNo);
    if (f == nullptr) return {};
    // A table without records reads as blank values.
    if (a->dbf.recordCount == 0) return {{}, true, f->length};
    const auto& record = a->dbf.record;
    if (std::size_t{f->offset} + f->length > record.size()) return {{}, true, f->length};
    return {std::string_view(reinterpret_cast<const char*>(record.data()) + f->offset, f->length),
            false, f->length};
  }

  std::int32_t RecNo(int area) const override {
    const TWorkArea* a = WorkAreaAt(area);
    return a != nullptr ? static_cast<std::int32_t>(a->dbf.currentRecord) : 0;
  }

  bool IsDeleted(int area) const override {
    const TWorkArea* a = WorkAreaAt(area);
    return a != nullptr && !a->dbf.record.empty() && a->dbf.record[0] == '*';
  }

  void ReadMemo(int area, std::int32_t block, MemoLineSink& sink) const override {
    TWorkArea* a = WorkAreaAt(area);
    // A table without an open memo file (or a program without the memo module) has no
    // memo texts: the value is the empty text.
    if (a == nullptr || block == 0 || MemoStateOf(*a) == nullptr) return;
    MemoLines lines;
    payquill::ReadMemo(*a, block, lines);
    for (const MemoLine& line : lines) {
      if (!sink.Line(line.text)) return;
    }
  }

 private:
  static const TFieldDesc* Desc(const TWorkArea* a, int fieldNo) {
    if (a == nullptr || fieldNo < 1 || fieldNo > static_cast<int>(a->dbf.fields.size())) {
      return nullptr;
    }
    return &a->dbf.fields[static_cast<std::size_t>(fieldNo - 1)];
  }
};

}  // namespace

const WorkAreaAccess& EngineWorkAreas() {
  static const EngineAreas areas;
  return areas;
}

}  // namespace payquill::expr
