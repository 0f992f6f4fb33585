#include "tools/quilldb_build.h"

#include <ostream>

#include "engine/error.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_build.h"
#include "tools/quilldb_index.h"

namespace payquill::tools {
namespace {

// Builds need the expression module registered and the index module's entry points.
void StartModules() {
  expr::StartExprModule();
  IndexInit();
}

int Failure(std::ostream& err) {
  err << "quilldb: " << ErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
  return 1;
}

// Shows the build's progress on one terminal line for as long as it lives.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream* out) : out_(out) {
    if (out_ == nullptr) return;
    SetIndexBuildProgress([this](const IndexBuildProgress& p) { Show(p); });
  }
  ~ProgressLine() {
    SetIndexBuildProgress({});
    if (shown_) *out_ << "\r\033[K" << std::flush;
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  void Show(const IndexBuildProgress& p) {
    const bool reading = p.phase == IndexBuildProgress::Phase::kCollecting;
    const std::uint64_t percent = p.total == 0 ? 100 : p.done * 100 / p.total;
    *out_ << "\r" << (reading ? "reading records " : "writing keys ") << p.done << " of " << p.total
          << " (" << percent << "%)\033[K" << std::flush;
    shown_ = true;
  }

  std::ostream* out_;
  bool shown_ = false;
};

}  // namespace

int IndexBuild(const std::string& table, const std::string& index, const std::string& expression,
               bool unique, std::ostream& err, std::ostream* progress) {
  StartModules();
  SetErrorCode(0);
  if (!USE(table)) return Failure(err);
  {
    ProgressLine line(progress);
    MakeIndex(expression, unique ? index + " UNIQUE" : index);
  }
  const int rc = ErrorCode() != 0 ? Failure(err) : 0;
  CloseCurrent();
  return rc;
}

int IndexRebuild(const std::string& table, const std::vector<std::string>& indexes,
                 std::ostream& err, std::ostream* progress) {
  StartModules();
  SetErrorCode(0);
  if (!USE(table)) return Failure(err);
  if (!OpenIndexesForTable(indexes, err)) {
    CloseCurrent();
    return 1;
  }
  try {
    ProgressLine line(progress);
    Reindex();
  } catch (const EKestrelError&) {
  }
  const int rc = ErrorCode() != 0 ? Failure(err) : 0;
  CloseCurrent();
  return rc;
}

}  // namespace payquill::tools
