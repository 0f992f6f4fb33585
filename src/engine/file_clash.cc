/*
 * Tells whether a file name about to be used would collide with the data or memo file of an open
 * table. OpenTableFileNamed goes through the work areas and leaves each comparison to
 * SameFileName.
 */
#include "engine/file_clash.h"

#include "engine/engine.h"
#include "engine/file_name.h"
#include "engine/work_area.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

// The slash is kept, so a file in the root directory yields "/" and not an empty string.
std::string DirectoryOf(const std::string& fullPath) {
  const std::size_t slash = fullPath.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : fullPath.substr(0, slash + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

bool SameFileName(platform::Env& env, const std::string& a, const std::string& b) {
  // This catches links to an existing file. The name comparisons below cover files that do not
  // exist yet.
  if (env.SameFile(a, b)) return true;
  const std::string fullA = env.FullPath(a);
  const std::string fullB = env.FullPath(b);
  if (fullA == fullB) return true;
  if (!EqualIgnoringCase(FileNamePart(fullA), FileNamePart(fullB))) return false;
  const std::string dirA = DirectoryOf(fullA);
  const std::string dirB = DirectoryOf(fullB);
  return dirA == dirB || env.SameFile(dirA, dirB);
}

std::string OpenTableFileNamed(const std::string& candidate) {
  platform::Env& env = TheEngine().env();
  for (int n = 1; n <= kWorkAreaSlots; ++n) {
    const TWorkArea* area = WorkAreaAt(n);
    if (area == nullptr || area->dbf.fileName.empty()) continue;
    const std::string& data = area->dbf.fileName;
    if (SameFileName(env, candidate, data)) return data;
    // The memo file under either letter case of its extension (SameFileName ignores case).
    const std::string memo = MemoFileName(data);
    // The memo name is derived from the data file name and tested whether or not the table has a
    // memo file.
    if (SameFileName(env, candidate, memo)) return memo;
  }
  return {};
}

}  // namespace payquill
