#include "expr/engine_work_areas.h"

namespace payquill::expr {
namespace {

// Until the work-area layer is bound: no work area is open.
class NoWorkAreas final : public WorkAreaAccess {
 public:
  int CurrentArea() const override { return 1; }
  bool IsOpen(int) const override { return false; }
  std::string_view Alias(int) const override { return {}; }
  int FieldCount(int) const override { return 0; }
  FieldInfo Field(int, int) const override { return {}; }
  FieldBytes ReadField(int, int) const override { return {}; }
  std::int32_t RecNo(int) const override { return 0; }
  bool IsDeleted(int) const override { return false; }
  void ReadMemo(int, std::int32_t, MemoLineSink&) const override {}
};

}  // namespace

const WorkAreaAccess& EngineWorkAreas() {
  static const NoWorkAreas areas;
  return areas;
}

}  // namespace payquill::expr
