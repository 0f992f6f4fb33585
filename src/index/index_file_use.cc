// The files of open tables an index file must never be written over, nor opened as.
#include "engine/file_clash.h"
#include "engine/work_area.h"
#include "index/index_area.h"

namespace payquill::index {

// Returns a phrase naming the open table's file that the candidate would hit, or an empty string
// when there is none. Data and memo files are tried before the semaphore and journal files.
std::string TableFileNamed(const std::string& candidate) {
  platform::Env& env = TheEngine().env();
  if (std::string used = OpenTableFileNamed(candidate); !used.empty()) {
    // OpenTableFileNamed gives only a name: if a work area has it as its data file it is reported
    // as that, otherwise as a memo file.
    const TWorkArea* area = nullptr;
    for (int n = 1; n <= kWorkAreaSlots && area == nullptr; ++n) {
      const TWorkArea* a = WorkAreaAt(n);
      if (a != nullptr && a->dbf.fileName == used) area = a;
    }
    return (area != nullptr ? "the data file " : "the memo file ") + used;
  }
  for (int n = 1; n <= kWorkAreaSlots; ++n) {
    TWorkArea* area = WorkAreaAt(n);
    if (area == nullptr || area->dbf.fileName.empty()) continue;
    const std::string semaphore = SemaphoreFileName(area->dbf.fileName);
    if (SameFileName(env, candidate, semaphore)) return "the index semaphore file " + semaphore;
    const std::string journal = JournalFileName(area->dbf.fileName);
    if (SameFileName(env, candidate, journal)) return "the index journal " + journal;
  }
  return {};
}

// Searches the owned slots of each work area with a table, so an index is found whichever order is
// selected, or none.
std::string OpenIndexNamed(const std::string& candidate) {
  platform::Env& env = TheEngine().env();
  for (int n = 1; n <= kWorkAreaSlots; ++n) {
    TWorkArea* area = WorkAreaAt(n);
    if (area == nullptr || area->dbf.fileName.empty()) continue;
    AreaState* st = StateOf(*area);
    if (st == nullptr) continue;
    for (int i = 1; i <= kOrderSlots; ++i) {
      if (st->owned[i] && SameFileName(env, candidate, st->owned[i]->name)) {
        return "the index " + st->owned[i]->name + " open on " + area->dbf.fileName;
      }
    }
  }
  return {};
}

// Table files come first; the open indexes are searched only when none of those matches.
std::string FileInUseNamed(const std::string& candidate) {
  if (std::string used = TableFileNamed(candidate); !used.empty()) return used;
  return OpenIndexNamed(candidate);
}

}  // namespace payquill::index
