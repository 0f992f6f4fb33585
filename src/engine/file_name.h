// File-name helpers shared by the data, memo and index files.
#pragma once

#include <string>
#include <string_view>

namespace payquill {

// `name` with ".<ext>" appended when its last path component has no extension.
std::string WithDefaultExtension(std::string_view name, std::string_view ext);
// `name` with its extension (if any) replaced by ".<ext>".
std::string ChangeExtension(std::string_view name, std::string_view ext);
// The memo file of a data file: same path and base name, extension "DBT" with the letter
// case of the data file's extension, letter by letter ("checks.DBF" -> "checks.DBT",
// "checks.dbf" -> "checks.dbt"), as other dBASE programs on case-sensitive file systems
// look for it.
std::string MemoFileName(std::string_view dataFileName);
// The last path component: "/data/checks.DBF" -> "checks.DBF".
std::string_view FileNamePart(std::string_view name);
// The last path component without its extension: "/data/checks.DBF" -> "checks".
std::string_view BaseNamePart(std::string_view name);

}  // namespace payquill
