#include "tools/quilldb_index.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>

#include "engine/date_text.h"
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
#include "platform/cp437.h"
#include "textutil/ascii.h"
#include "tools/quilldb_record.h"

namespace payquill::tools {
namespace {

int Failure(std::ostream& err) {
  err << "quilldb: " << ErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
  return 1;
}

// The key text Find is given for a typed key, or nothing (and *why) when the key cannot be
// one of this index's keys: a numeric key must be a whole decimal number and nothing else
// ("12.5x", "nan" and "inf" are not), a date key a valid date as YYYY-MM-DD or YYYY.MM.DD
// (blank: the blank date); a character key is converted to the table's code page 437.
std::optional<std::string> KeyText(char keyType, const std::string& typed, std::string* why) {
  const std::string_view t = TrimBlanks(typed);
  if (keyType == 'N') {
    const std::string_view digits = !t.empty() && t.front() == '+' ? t.substr(1) : t;
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto r = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
    if (digits.empty() || r.ec != std::errc{} || r.ptr != end || !std::isfinite(value)) {
      *why = "the index has numeric keys: \"" + typed + "\" is not a number";
      return std::nullopt;
    }
    return std::string(t);
  }
  if (keyType == 'D') {
    if (t.empty()) return std::string();
    const char separator = t.size() == 10 && t[4] == '.' ? '.' : '-';
    if (StoredDateOfIso(t, separator).empty()) {
      *why = "the index has date keys: \"" + typed + "\" is not a date YYYY-MM-DD";
      return std::nullopt;
    }
    return std::string(t);
  }
  return platform::Utf8ToCp437(typed);
}

}  // namespace

bool OpenIndexesForTable(const std::vector<std::string>& indexes, std::ostream& err) {
  IndexInit();
  try {
    int slot = 0;
    for (const std::string& index : indexes) {
      SetIndexTo(IndexName::Path(index), ++slot);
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
                           std::ostream& err, bool exclusive = false) {
  SetErrorCode(0);
  if (!UseFile(table, {.exclusive = exclusive})) {
    Failure(err);
    return false;
  }
  ScopedSetting readOnly(ReadOnlyOpens, SetReadOnlyOpens, true);
  return OpenIndexesForTable(indexes, err);
}

}  // namespace

int IndexOrder(const std::string& table, bool exclusive, const std::vector<std::string>& indexes,
               std::ostream& out, std::ostream& err) {
  if (!OpenWithIndexesToRead(table, indexes, err, exclusive)) return 1;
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
  const IndexInfoRecord info = IndexInfo(IndexName::Path(index));
  if (ErrorCode() != 0) {
    const int rc = Failure(err);
    CloseCurrent();
    return rc;
  }
  std::string why;
  const std::optional<std::string> text = KeyText(info.keyType, key, &why);
  if (!text) {
    err << "quilldb: " << why << "\n";
    CloseCurrent();
    return 2;
  }
  Find(*text);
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
  {
    // A record write that its program ended in the middle of is finished first, as any
    // program opening the indexes would: the one change check may make, and it says so.
    ScopedSetting writable(ReadOnlyOpens, SetReadOnlyOpens, false);
    if (!UseFile(table, {})) return Failure(err);
    for (const std::string& index : FinishInterruptedIndexWrites()) {
      err << "quilldb: " << index << " rebuilt: a write to the table had been cut short\n";
    }
    const int rc = ErrorCode() != 0 ? Failure(err) : 0;
    CloseCurrent();
    if (rc != 0) return rc;
  }
  if (!UseFile(table, {})) return Failure(err);
  int rc = 0;
  for (const std::string& index : indexes) {
    for (const std::string& problem : CheckIndexFile(IndexName::Path(index))) {
      out << index << ": " << problem << '\n';
      rc = 1;
    }
  }
  CloseCurrent();
  return rc;
}

}  // namespace payquill::tools
