// TKsDbf: the table component. It binds one data file (with its memo file and index files)
// to a work area: it creates the file from its field list when it is missing, opens it
// shared or exclusively under an alias taken from its name, and keeps its data set's
// fields in step with the open table.
//
//   TKsDbf checks;                      // registered with the Session
//   checks.SetName("Checks");           // alias "Checks" (first 10 characters, unique)
//   checks.DbfFields() = {...};         // "payee, C, 40, 0" ... one line per field
//   checks.SetDbfFileName("checks");    // becomes checks.DBF
//   checks.SetActive(true);             // creates it when missing, opens it shared
//
// Field list line: name, type letter, width, decimals, separated by exactly three commas;
// each part trimmed; the type letter X skips the line. An impossible definition (unknown
// type, N wider than 19 or with more than 15 decimals or decimals above width - 2, C wider
// than 254) throws ERangeError ("Range check error") out of the open; nothing is created.
//
// A component created while its window description is read (loading = true) only
// remembers Active until Loaded() is called.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "table/vadevor.h"

namespace payquill {

// The platform's range error: a value outside its allowed range.
class ERangeError : public std::out_of_range {
 public:
  ERangeError() : std::out_of_range("Range check error") {}
};

enum class TCreateIndexType : std::uint8_t {
  ciNotFound = 0,      // build an index only when its file is missing or unusable
  ciAlways = 1,        // rebuild every index at every open
  ciVerifyHeader = 2,  // rebuild when the index header's record count differs from the table's
  ciNever = 3,         // never build
};

// One line of IndexList: "slot,file name,key expression".
struct TIndexItem {
  std::uint8_t slot = 0;
  std::string fileName;
  std::string keyExpression;  // at most 100 characters
};

// Reads an IndexList line; the parts are not trimmed. The slot is the text before the first
// comma as a whole number taken as a byte (not a number: std::invalid_argument); when the
// line starts with a comma or has none, the slot stays 0 and nothing is taken off. The file
// name is the text up to the next comma; it stays empty when that comma comes at once or
// there is none. The key expression is the rest, at most 100 characters.
TIndexItem ParseIndexItem(std::string_view line);

using TBeforeMakeIndexEvent = std::function<void(const std::string& name, bool& canMake)>;
using TAfterMakeIndexEvent = std::function<void(const std::string& name)>;

class TKsDbf : public VAdEVor {
 public:
  explicit TKsDbf(bool loading = false);
  ~TKsDbf() override;

  // Renaming keeps the alias unique: an empty name shows "This field cannot be left
  // empty!"; a name that is not an identifier throws std::invalid_argument; a name whose
  // first 10 characters another table component already uses shows warning 57603 and the
  // old name stays.
  void SetName(std::string_view name) override;

  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);

  // Stored trimmed, with ".DBF" added when the name has no extension and does not end in
  // "."; an empty name closes the table; a new name reopens an open table.
  const std::string& DbfFileName() const { return dbfFileName_; }
  void SetDbfFileName(std::string_view name);

  bool Active() const;
  // Opens or closes the table and opens or closes the data set to match. An impossible
  // field definition throws ERangeError out of the open.
  void SetActive(bool active);
  // End of loading: applies the Active value met while loading.
  void Loaded();
  bool PropertiesLoaded() const { return propertiesLoaded_; }
  // Closes and opens again when the table is open.
  void Reopen();

  TCreateIndexType CreateIndex = TCreateIndexType::ciNotFound;
  bool CreateIfNotFound = true;

  // The field list used when the file is created.
  std::vector<std::string>& DbfFields() { return dbfFields_; }
  void SetDbfFields(std::vector<std::string> lines) { dbfFields_ = std::move(lines); }
  // Index files: one "slot,file name,key expression" line each. Setting copies the lines;
  // nothing is reopened.
  const std::vector<std::string>& IndexList() const { return indexList_; }
  void SetIndexList(const std::vector<std::string>& lines) { indexList_ = lines; }

  TBeforeMakeIndexEvent OnBeforeMakeIndex;
  TAfterMakeIndexEvent OnAfterMakeIndex;

  // --- Internal operations (public for tests) ---
  void OpenClose(bool open);
  bool OpenTable();
  void CreateIfMissing();
  bool CreateTable();
  // Opens (and where needed builds) the index files of IndexList; true unless an error was
  // reported. With an empty list it only erases the table's index semaphore file.
  bool OpenIndexes();

 private:
  // OpenIndexes with errors recorded only.
  bool OpenIndexesQuietly();

  bool exclusive_ = false;
  std::string dbfFileName_;
  bool streamedActive_ = false;
  bool requestedActive_ = false;
  bool isOpen_ = false;
  bool propertiesLoaded_ = true;
  std::vector<std::string> dbfFields_;
  std::vector<std::string> indexList_;
};

}  // namespace payquill
