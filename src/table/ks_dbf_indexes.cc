// The table component's index files: each time the table opens, the index semaphore file
// is cleared and the files of IndexList are checked (and built where needed), then opened
// into their slots. Also the five index operations of VAdEVor.
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/file_util.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "table/index_routines.h"
#include "table/ks_dbf.h"

namespace payquill {
namespace {

// Error codes after which an index file is built afresh: file not found, corrupted index
// file, index version mismatch.
bool CallsForABuild(std::uint16_t code) { return code == 2 || code == 222 || code == 223; }

// The passes below read each step's outcome from the engine's error state; a failure the
// index module also raises is already recorded there.
template <typename F>
void Recorded(F&& step) {
  try {
    step();
  } catch (const EKestrelError&) {
  }
}

void OpenIndexFile(std::string_view name, int order) {
  if (IndexRoutineLinked(IndexRoutines().setIndexTo, "OpenIndexes")) {
    Recorded([&] { IndexRoutines().setIndexTo(name, order); });
  }
}

void CloseIndexFiles() {
  if (IndexRoutines().closeIndexes) Recorded([] { IndexRoutines().closeIndexes(); });
}

}  // namespace

bool TKsDbf::OpenIndexes() {
  SelectArea("OpenIndexes");
  bool opened = false;
  {
    // Failures are recorded only while the files are tried, and reported once, with
    // reporting as the caller has it, after what was opened is closed again.
    ScopedReportImmediately quiet(false);
    opened = OpenIndexesQuietly();
  }
  if (!opened) {
    const std::uint16_t code = ErrorCode();
    SetError(code, GetErrorMsg());
  }
  return opened;
}

bool TKsDbf::OpenIndexesQuietly() {
  // A semaphore file left by a program that ended without closing its indexes would make
  // every later open believe the indexes are in use. Erasing fails harmlessly (recorded
  // only) when there is none or another program holds it open.
  const std::string semaphore = ChangeExtension(CurrentDbfFileName(), "@S@");
  EraseFiles(semaphore);
  if ((CreateIndex == TCreateIndexType::ciAlways ||
       CreateIndex == TCreateIndexType::ciVerifyHeader) &&
      FileExists(semaphore)) {
    // Another program has the indexes open: they must not be rebuilt under it.
    CreateIndex = TCreateIndexType::ciNotFound;
  }
  SetErrorCode(0);

  // Checking pass: every file must open in slot 1, or be built so that it does.
  for (const std::string& line : indexList_) {
    const TIndexItem item = ParseIndexItem(line);
    switch (CreateIndex) {
      case TCreateIndexType::ciNotFound:
      case TCreateIndexType::ciNever:
        OpenIndexFile(item.fileName, 1);
        break;
      case TCreateIndexType::ciAlways:
        SetErrorCode(2);
        break;
      case TCreateIndexType::ciVerifyHeader:
        if (!IndexRoutineLinked(IndexRoutines().indexRecordCount, "OpenIndexes")) break;
        if (RecCount() == IndexRoutines().indexRecordCount(item.fileName)) {
          OpenIndexFile(item.fileName, 1);
        } else {
          SetErrorCode(2);
        }
        break;
    }
    if (CreateIndex != TCreateIndexType::ciNever && CallsForABuild(ErrorCode())) {
      SetErrorCode(0);
      bool canMake = true;
      if (OnBeforeMakeIndex) OnBeforeMakeIndex(item.fileName, canMake);
      if (canMake) {
        if (IndexRoutineLinked(IndexRoutines().makeIndex, "OpenIndexes")) {
          Recorded([&] { IndexRoutines().makeIndex(item.keyExpression, item.fileName); });
        }
        if (OnAfterMakeIndex) OnAfterMakeIndex(item.fileName);
        if (ErrorCode() == 0) OpenIndexFile(item.fileName, 1);
      }
    }
    if (ErrorCode() != 0) return false;
    CloseIndexFiles();
  }

  // Opening pass: each file into its own slot.
  for (const std::string& line : indexList_) {
    const TIndexItem item = ParseIndexItem(line);
    OpenIndexFile(item.fileName, item.slot);
    if (ErrorCode() != 0) {
      const ErrorSnapshot failure = ErrorSnapshot::Take();
      CloseIndexFiles();
      failure.Restore();
      return false;
    }
  }
  return true;
}

// --- Index operations while the table is open ---

void VAdEVor::SetIndexTo(std::string_view names) {
  SelectArea("SetIndexTo");
  if (IndexRoutineLinked(IndexRoutines().setIndexToList, "SetIndexTo")) {
    IndexRoutines().setIndexToList(names);
  }
  SyncFromTable();
}

void VAdEVor::SetIndexToCB(const TKeyMaker& keyMaker, std::string_view name, int slot) {
  SelectArea("SetIndexToCB");
  if (IndexRoutineLinked(IndexRoutines().setIndexToKeyMaker, "SetIndexToCB")) {
    IndexRoutines().setIndexToKeyMaker(name, keyMaker, slot);
  }
  SyncFromTable();
}

void VAdEVor::SetIndexToLFN(std::string_view name, int slot) {
  SelectArea("SetIndexToLFN");
  if (IndexRoutineLinked(IndexRoutines().setIndexTo, "SetIndexToLFN")) {
    IndexRoutines().setIndexTo(name, slot);
  }
  SyncFromTable();
}

void VAdEVor::IndexOn(std::string_view keyExpression, std::string_view name) {
  SelectArea("IndexOn");
  if (IndexRoutineLinked(IndexRoutines().indexOn, "IndexOn")) {
    IndexRoutines().indexOn(keyExpression, name);
  }
  SyncFromTable();
}

void VAdEVor::IndexOnCB(const TKeyMaker& keyMaker, std::string_view name) {
  SelectArea("IndexOnCB");
  if (IndexRoutineLinked(IndexRoutines().indexOnKeyMaker, "IndexOnCB")) {
    IndexRoutines().indexOnKeyMaker(keyMaker, name);
  }
  SyncFromTable();
}

}  // namespace payquill
