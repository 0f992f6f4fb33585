/*
 * Wraps the platform environment's file calls for the engine, turning failure codes from deleting
 * and temporary-file creation into the engine's error state.
 */
#include "engine/file_util.h"

#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "platform/wildcard.h"

namespace payquill {

bool FileExists(std::string_view nameOrPattern) {
  platform::Env& env = TheEngine().env();
  return env.FileExists(env.FullPath(std::string(nameOrPattern)));
}

bool EraseFiles(std::string_view nameOrPattern) {
  platform::Env& env = TheEngine().env();
  const std::string name(nameOrPattern);
  if (!platform::HasWildcards(name)) {
    if (const int code = env.DeleteFile(name); code != 0) {
      SetError(static_cast<std::uint16_t>(code), "Error erasing " + name);
      return false;
    }
    return true;
  }
  const std::string pattern = env.FullPath(name);
  std::vector<std::string> found;
  // The matches are gathered before the first deletion, so the search does not run over a
  // directory that is changing.
  env.FindFiles(pattern, &found);
  int failed = 0;
  for (const std::string& file : found) {
    if (env.DeleteFile(file) != 0) ++failed;
  }
  // One summary error replaces the individual codes. A pattern that matches nothing leaves the
  // count at 0 and succeeds, whereas a missing plain name depends on DeleteFile's code.
  if (failed > 0) {
    SetError(5, "Could not erase " + std::to_string(failed) + " files like " + pattern);
    return false;
  }
  return true;
}

std::string UniqueFilename() {
  std::string path;
  if (const int code = TheEngine().env().CreateUniqueTempFile("DUZ", &path); code != 0) {
    SetError(static_cast<std::uint16_t>(code), "Error requesting unique file name [UniqueFilename]");
    return {};
  }
  return path;
}

std::int64_t DiskFree(int /*drive*/) { return TheEngine().env().FreeSpaceKiB("."); }

}  // namespace payquill
