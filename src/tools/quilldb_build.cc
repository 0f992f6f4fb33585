#include "tools/quilldb_build.h"

#include <algorithm>
#include <ostream>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_build.h"
#include "platform/cp437.h"
#include "textutil/ascii.h"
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
  if (!UseFile(table, {})) return Failure(err);
  {
    ProgressLine line(progress);
    // The expression is typed in UTF-8; the table's texts, and so its literals, are code
    // page 437.
    MakeIndex(platform::Utf8ToCp437(expression), IndexName::Path(index, {.unique = unique}));
  }
  const int rc = ErrorCode() != 0 ? Failure(err) : 0;
  CloseCurrent();
  return rc;
}

int IndexRebuild(const std::string& table, const std::vector<std::string>& indexes,
                 std::ostream& err, std::ostream* progress) {
  StartModules();
  SetErrorCode(0);
  if (!UseFile(table, {})) return Failure(err);
  // The indexes are never opened: a stale tree (after a pack, or writes that missed it) could
  // not even be opened, and the build needs nothing but the header's key expression.
  int rc = 0;
  for (const std::string& index : indexes) {
    ProgressLine line(progress);
    RebuildIndexFile(IndexName::Path(index));
    if (ErrorCode() != 0) rc = Failure(err);
  }
  CloseCurrent();
  return rc;
}

bool IndexesRebuildable(const std::vector<std::string>& indexes, std::ostream& err) {
  StartModules();
  for (const std::string& index : indexes) {
    if (const std::string why = IndexFileNotRebuildable(IndexName::Path(index)); !why.empty()) {
      err << "quilldb: " << why << "; nothing packed\n";
      return false;
    }
  }
  return true;
}

int AfterPack(const std::vector<std::string>& indexes, std::int64_t removed, std::ostream& err,
              std::ostream* progress) {
  int rc = 0;
  const std::string table = CurrentDbfFileName();
  for (const std::string& index : indexes) {
    ProgressLine line(progress);
    RebuildIndexFile(IndexName::Path(index));
    if (ErrorCode() != 0) {
      err << "quilldb: " << table << " was packed, but " << index << " was not rebuilt: ";
      rc = Failure(err);
    }
  }
  if (!indexes.empty() || removed <= 0) return rc;
  // Which other index files there are the pack cannot know; those beside the table whose
  // header names it have record numbers that no longer fit.
  platform::Env& env = TheEngine().env();
  const std::size_t slash = table.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : table.substr(0, slash + 1);
  std::vector<std::string> found;
  if (env.FindFiles(dir + "*.*", &found) != 0) return rc;
  std::vector<std::string> stale;
  for (const std::string& file : found) {
    const std::string name(FileNamePart(file));
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || AsciiUpper(name.substr(dot)) != ".NDX") continue;
    const IndexInfoRecord info = IndexInfo(IndexName::Path(file));
    if (ErrorCode() != 0) {
      SetErrorCode(0);
      continue;
    }
    if (AsciiUpper(info.tableName) == AsciiUpper(FileNamePart(table))) stale.push_back(file);
  }
  std::sort(stale.begin(), stale.end());
  if (stale.empty()) return rc;
  err << "quilldb: the pack renumbered the records of " << table
      << "; these index files are stale until rebuilt (quilldb reindex TABLE INDEX...):\n";
  for (const std::string& file : stale) err << "  " << file << "\n";
  return rc;
}

}  // namespace payquill::tools
