/*
 * Opens, closes and creates a DBF table for a component and keeps its data set in step with the
 * engine's work area. Changes to the file name or exclusive mode go through Reopen to SetActive,
 * which calls OpenClose and then opens or closes the data set by the outcome. OpenTable creates a
 * missing file if allowed, opens the area and then its indexes, after which OpenClose builds one
 * field object per table column. Until Loaded runs, requests to open or close are only recorded.
 * On closing, the data set goes first, because its fields point into memory of the work area.
 */
#include "table/ks_dbf.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "engine/dbf_create.h"
#include "engine/dbf_file.h"
#include "engine/error.h"
#include "engine/file_util.h"
#include "engine/work_area.h"
#include "table/component_layer.h"
#include "table/data_set.h"
#include "table/field.h"
#include "table/ks_messages.h"
#include "table/session.h"
#include "textutil/ascii.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

constexpr std::size_t kAliasLength = 10;
constexpr std::size_t kMaxBaseNameLength = 64;
constexpr std::size_t kMaxFieldDefs = 255;

bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  if (!(IsAsciiLetter(s.front()) || s.front() == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return IsAsciiAlnum(c) || c == '_'; });
}

// "checks" -> "checks.DBF"; a name with an extension or ending in "." stays as it is.
std::string WithTableExtension(std::string_view name) {
  if (name.empty() || name.back() == '.') return std::string(name);
  const std::size_t slash = name.find_last_of('/');
  const std::size_t baseStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view base = name.substr(baseStart);
  // Only the part after the last slash is searched, so "data.old/checks" still becomes
  // "data.old/checks.DBF".
  if (base.find('.') != std::string_view::npos) return std::string(name);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  base = base.substr(0, kMaxBaseNameLength);
  return std::string(name.substr(0, baseStart)) + std::string(base) + ".DBF";
}

// Adds one field definition; the type letter X skips it.
void AddFieldDef(std::vector<TFieldDesc>& defs, std::string_view name, char type,
                 std::uint8_t width, std::uint8_t decimals) {
  type = AsciiUpper(type);
  switch (type) {
    case 'X':
      return;
    case 'N':
      if (width > 19 || decimals > 15) throw ERangeError();
      // Two places stay reserved beside the decimals: width 8 allows at most 6. For widths 0 and 1
      // the limit is negative, so decimals other than 0 are refused.
      if (decimals != 0 && int{decimals} > int{width} - 2) throw ERangeError();
      break;
    case 'C':
      if (width > 254) throw ERangeError();
      break;
    case 'D':
    case 'F':
    case 'L':
    case 'M':
      break;
    default:
      throw ERangeError();
  }
  // Tested after the type switch, so skipped X definitions do not count towards the limit.
  if (defs.size() >= kMaxFieldDefs) throw ERangeError();
  TFieldDesc def;
  def.name = std::string(name.substr(0, 10));
  def.type = type;
  def.length = width;
  def.decimals = decimals;
  defs.push_back(std::move(def));
}

}  // namespace

// --- IndexList lines ---

TIndexItem ParseIndexItem(std::string_view line) {
  // Reads "slot,file,key". Only the first two commas separate, so the key may hold more:
  // "2,names,substr(a,1,3)" gives slot 2, file "names" and key "substr(a,1,3)". With a single
  // comma, as in "2,name", the rest is the key; with none, the whole line is.
  TIndexItem item;
  std::size_t comma = line.find(',');
  if (comma != std::string_view::npos && comma > 0) {
    const std::string_view number = line.substr(0, comma);
    int value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // std::from_chars stops quietly at the first character that is no digit, so the end is
    // compared too; otherwise "2x" would pass as 2.
    if (ec != std::errc() || end != number.data() + number.size()) {
      throw std::invalid_argument("'" + std::string(number) + "' is not a valid integer value");
    }
    item.slot = static_cast<std::uint8_t>(value);
    line.remove_prefix(comma + 1);
  }
  comma = line.find(',');
  if (comma != std::string_view::npos && comma > 0) {
    item.fileName = std::string(line.substr(0, comma));
    line.remove_prefix(comma + 1);
  }
  item.keyExpression = std::string(line.substr(0, 100));
  return item;
}

// --- Construction ---

TKsDbf::TKsDbf(bool loading) : propertiesLoaded_(!loading) {
  if (Session() != nullptr) Session()->Register(this);
}

TKsDbf::~TKsDbf() {
  // The data set's fields point into the work area's field buffer: close it first.
  DataSet()->Close();
  // Does nothing if the table is closed or the properties were never loaded; the CloseArea call at
  // the end runs in either case.
  OpenClose(false);
  if (Session() != nullptr) Session()->Unregister(this);
  DataSet()->DestroyFields();
  CloseArea();
}

void TKsDbf::SetName(std::string_view name) {
  const std::string_view trimmed = TrimControls(name);
  if (trimmed.empty()) {
    ShowKsWarning(57602);
    return;
  }
  const bool unique = Session() == nullptr || Session()->FindByAlias(trimmed, this) == nullptr;
  // The name is tested untrimmed, so surrounding blanks make it invalid. This error comes before
  // the warning about a name already in use.
  if (!IsIdentifier(name)) {
    throw std::invalid_argument("Component name \"" + std::string(name) +
                                "\" is not a valid identifier");
  }
  const std::string old = Name();
  // A change of letter case alone, "Checks" to "CHECKS", skips the uniqueness test.
  if (AsciiLower(name) != AsciiLower(old) && !unique) {
    ShowKsWarning(57603);
    return;  // the old name stays
  }
  TKsDataSource::SetName(name);
}

// --- Properties ---

void TKsDbf::SetExclusive(bool exclusive) {
  if (exclusive == exclusive_) return;
  exclusive_ = exclusive;
  Reopen();
}

void TKsDbf::SetDbfFileName(std::string_view name) {
  const std::string_view trimmed = TrimControls(name);
  if (trimmed.empty()) {
    dbfFileName_.clear();
    SetActive(false);
    return;
  }
  dbfFileName_ = WithTableExtension(trimmed);
  Reopen();
}

// While loading, the table is not open yet, so the recorded request is the answer. Reopen relies
// on this to keep the request when a property changes during loading.
bool TKsDbf::Active() const { return propertiesLoaded_ ? isOpen_ : requestedActive_; }

void TKsDbf::SetActive(bool active) {
  requestedActive_ = active;
  if (!propertiesLoaded_) {
    if (active) streamedActive_ = true;
    return;
  }
  // Controls must stop reading the field buffer before the work area frees it.
  if (!active) DataSet()->Close();
  OpenClose(active);
  // Tests isOpen_ rather than the request, since opening can fail or be skipped for lack of a file
  // name.
  if (isOpen_) {
    DataSet()->Open();
  } else {
    DataSet()->Close();
  }
}

void TKsDbf::Loaded() {
  propertiesLoaded_ = true;
  // Saved first because SetActive(true) overwrites requestedActive_. If the component was set
  // active and then inactive while loading, the table is opened once here and closed again.
  const bool requested = requestedActive_;
  if (streamedActive_) SetActive(true);
  SetActive(requested);
}

void TKsDbf::Reopen() {
  // A closed table stays closed; the changed property takes effect at the next opening.
  if (!Active()) return;
  SetActive(false);
  SetActive(true);
}

// --- Opening and closing ---

void TKsDbf::OpenClose(bool open) {
  // A missing file name blocks only opening. SetDbfFileName clears the name before it closes the
  // table, so closing must work without one.
  if (!propertiesLoaded_ || (open && dbfFileName_.empty()) || open == isOpen_) return;
  if (!open) {
    CloseArea();
    isOpen_ = false;
    return;
  }
  isOpen_ = OpenTable();
  // Closing leaves the field objects in place; they are dropped here at the next attempt to open,
  // even a failed one.
  DataSet()->DestroyFields();
  if (!isOpen_) return;
  const int count = FieldCount();
  // The engine numbers fields from 1.
  for (int i = 1; i <= count; ++i) {
    TKsField* field = DataSet()->AddField(
        AsciiLower(Field(i)), FieldType(i), FieldAddress(i).data(),
        static_cast<std::uint8_t>(FieldDec(i)), static_cast<std::uint8_t>(FieldLen(i)));
    field->SetVisible(true);
  }
}

bool TKsDbf::OpenTable() {
  CreateIfMissing();
  // The file name goes to the engine apart from the options: a folder or file name holding
  // " exclusive" or " alias " is a name like any other.
  UseOptions options;
  options.exclusive = exclusive_;
  // Without a name the engine takes the file's base name as the alias.
  if (!Name().empty()) options.alias = Name().substr(0, kAliasLength);
  // Only the standard version bytes are accepted while the table component opens a table.
  ScopedSetting<std::array<std::uint8_t, 2>> versions(
      VersionOverride, [](std::array<std::uint8_t, 2> v) { SetVersionOverride(v[0], v[1]); },
      {0, 0});
  bool opened = false;
  {
    // The inner block limits this setting to OpenArea; OpenIndexes runs after it has ended.
    ScopedReportImmediately report(WarningMode() == 1 ? false : ReportImmediately());
    opened = OpenArea(dbfFileName_, options);
  }
  if (opened) {
    opened = OpenIndexes();
    if (!opened) {
      // A table whose indexes cannot be had is not used half-open; the error (already
      // reported) stays recorded for the caller.
      const ErrorSnapshot failure = ErrorSnapshot::Take();
      // The snapshot is taken before CloseArea and restored after it, so that closing cannot
      // replace the error that explains the failure.
      ScopedReportImmediately quiet(false);
      CloseArea();
      if (failure) failure.Restore();
    }
  }
  return opened;
}

void TKsDbf::CreateIfMissing() {
  if (dbfFileName_.empty() || !CreateIfNotFound) return;
  if (FileExists(dbfFileName_)) return;
  // A failed creation only warns here; OpenTable still goes on to OpenArea.
  if (!CreateTable()) ShowKsWarning(57601, {dbfFileName_});
}

bool TKsDbf::CreateTable() {
  if (dbfFields_.empty()) {
    ShowKsWarning(57605);
    return false;
  }
  std::vector<TFieldDesc> defs;
  for (const std::string& line : dbfFields_) {
    // A line looks like "amount,N,8,2": name, type, width, decimals. Exactly three commas are
    // required, so each search in the loop below finds one. One bad line ends the creation before
    // a file is written.
    if (std::count(line.begin(), line.end(), ',') != 3) return false;
    std::string_view rest(line);
    std::string_view parts[4];
    for (int i = 0; i < 3; ++i) {
      const std::size_t comma = rest.find(',');
      parts[i] = TrimControls(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    parts[3] = TrimControls(rest);
    // Only the first letter of the type counts. An empty type becomes a null character, which
    // AddFieldDef refuses with ERangeError; that exception leaves CreateTable instead of a false
    // result.
    const char type = parts[1].empty() ? '\0' : parts[1].front();
    const auto width = static_cast<std::uint8_t>(TextToSmallInt(parts[2]) & 0xFF);
    const auto decimals = static_cast<std::uint8_t>(TextToSmallInt(parts[3]) & 0xFF);
    AddFieldDef(defs, parts[0], type, width, decimals);
  }
  ScopedReportImmediately quiet(false);
  // Cleared first, so that an error left from earlier work is not taken for a failure of
  // CreateDbf.
  SetErrorCode(0);
  TDbfHandle handle;
  CreateDbf(handle, dbfFileName_, defs);
  return ErrorCode() == 0;
}

}  // namespace payquill
