#include "tools/quilldb_index.h"

#include <ostream>

#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/kestrel_error.h"
#include "engine/navigation.h"
#include "engine/scoped_setting.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_check.h"
#include "index/index_module.h"
#include "index/ndx_file.h"
#include "index/ndx_key.h"

namespace payquill::tools {
namespace {

int Failure(std::ostream& err) {
  err << "quilldb: " << ErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
  return 1;
}

}  // namespace

bool OpenIndexesForTable(const std::vector<std::string>& indexes, std::ostream& err) {
  IndexInit();
  try {
    int slot = 0;
    for (const std::string& index : indexes) {
      SetIndexTo(index, ++slot);
      if (ErrorCode() != 0) break;
    }
    if (ErrorCode() == 0) Set_Order_To(1);
  } catch (const EKestrelError&) {
  }
  if (ErrorCode() != 0) {
    Failure(err);
    return false;
  }
  return true;
}

namespace {

// Opens the table shared and the indexes, for reading only, into slots 1, 2, ...; false
// after an error. The table's data file stays writable: on a shared table the index sharing
// protocol locks it (it is never written).
bool OpenWithIndexesToRead(const std::string& table, const std::vector<std::string>& indexes,
                           std::ostream& err) {
  SetErrorCode(0);
  if (!USE(table)) {
    Failure(err);
    return false;
  }
  ScopedSetting readOnly(ReadOnlyOpens, SetReadOnlyOpens, true);
  return OpenIndexesForTable(indexes, err);
}

}  // namespace

int IndexOrder(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
               std::ostream& err) {
  if (!OpenWithIndexesToRead(table, indexes, err)) return 1;
  SetHideDeleted(false);
  GoTop();
  while (ErrorCode() == 0 && !dEOF()) {
    out << RecNo() << '\n';
    SKIP(1);
  }
  const int rc = ErrorCode() != 0 ? Failure(err) : 0;
  CloseCurrent();
  return rc;
}

int IndexFind(const std::string& table, const std::string& index, const std::string& key,
              std::ostream& out, std::ostream& err) {
  if (!OpenWithIndexesToRead(table, {index}, err)) return 1;
  SetHideDeleted(false);
  Find(key);
  int rc = 1;
  if (ErrorCode() != 0) {
    rc = Failure(err);
  } else if (Found()) {
    out << RecNo() << '\n';
    rc = 0;
  }
  CloseCurrent();
  return rc;
}

int IndexCheck(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
               std::ostream& err) {
  expr::StartExprModule();
  IndexInit();
  SetErrorCode(0);
  if (!USE(table)) return Failure(err);
  int rc = 0;
  for (const std::string& index : indexes) {
    for (const std::string& problem : CheckIndexFile(index)) {
      out << index << ": " << problem << '\n';
      rc = 1;
    }
  }
  CloseCurrent();
  return rc;
}

}  // namespace payquill::tools
