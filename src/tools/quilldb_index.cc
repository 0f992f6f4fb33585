#include "tools/quilldb_index.h"

#include <ostream>

#include "engine/error.h"
#include "engine/kestrel_error.h"
#include "engine/navigation.h"
#include "engine/work_area.h"
#include "index/index_module.h"
#include "index/ndx_file.h"
#include "index/ndx_key.h"
#include "index/tree_check.h"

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

// Opens the table shared and the indexes into slots 1, 2, ...; false after an error.
bool OpenWithIndexes(const std::string& table, const std::vector<std::string>& indexes,
                     std::ostream& err) {
  SetErrorCode(0);
  if (!USE(table)) {
    Failure(err);
    return false;
  }
  return OpenIndexesForTable(indexes, err);
}

}  // namespace

int IndexOrder(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
               std::ostream& err) {
  if (!OpenWithIndexes(table, indexes, err)) return 1;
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
  if (!OpenWithIndexes(table, {index}, err)) return 1;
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
  SetErrorCode(0);
  if (!USE(table)) return Failure(err);
  const std::uint32_t records = static_cast<std::uint32_t>(RecCount());
  const std::string dbf = CurrentDbfFileName();
  const std::string dir = dbf.substr(0, dbf.find_last_of('/'));
  CloseCurrent();
  int rc = 0;
  for (const std::string& index : indexes) {
    std::string name = ParseIndexFileSpec(index, dir).name;
    std::unique_ptr<NdxFile> file;
    const platform::OpenOptions readOnly{platform::Access::kReadOnly, platform::Share::kDenyNone,
                                         platform::Disposition::kOpenExisting};
    IndexStatus s = NdxFile::Open(TheEngine().env(), name, readOnly, &file);
    if (!s.ok() && name.size() > 3 && name.compare(name.size() - 3, 3, "NDX") == 0) {
      name.replace(name.size() - 3, 3, "ndx");
      s = NdxFile::Open(TheEngine().env(), name, readOnly, &file);
    }
    if (!s.ok()) {
      out << index << ": " << s.message << '\n';
      rc = 1;
      continue;
    }
    const TreeCheckResult result = CheckTree(*file, records);
    for (const std::string& problem : result.problems) out << index << ": " << problem << '\n';
    if (!result.ok()) rc = 1;
  }
  return rc;
}

}  // namespace payquill::tools
