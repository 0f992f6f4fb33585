// The table component's index files: the index semaphore file is cleared and the files of
// IndexList are opened each time the table opens.
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/file_util.h"
#include "engine/work_area.h"
#include "table/ks_dbf.h"

namespace payquill {

bool TKsDbf::OpenIndexes() {
  SelectArea("OpenIndexes");
  const bool reportWasOn = ReportImmediately();
  SetReportImmediately(false);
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
  bool result = true;
  if (!indexList_.empty()) {
    // UNFINISHED: the checking pass (open each index in slot 1; by CreateIndex rebuild a
    // missing, corrupted, mismatched or stale one between OnBeforeMakeIndex and
    // OnAfterMakeIndex with MakeIndex) and the opening pass (each file into its slot) need
    // the index module's open and build routines, which this library does not link yet.
    // Until then a table with index files does not open.
    SetReportImmediately(reportWasOn);
    SetError(220, "Index unit not linked in. [OpenIndexes]");
    result = false;
  }
  SetReportImmediately(reportWasOn);
  return result;
}

}  // namespace payquill
