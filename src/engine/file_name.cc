/*
 * Takes file names apart and puts them together as plain text, without touching the file system.
 * The extension functions share ExtensionDot, so they agree on what counts as an extension.
 */
#include "engine/file_name.h"

#include "textutil/ascii.h"

namespace payquill {
namespace {

// Position of the extension's dot in the last component, or npos.
std::size_t ExtensionDot(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a directory: "/data.d/checks" has no extension.
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

}  // namespace

std::string WithDefaultExtension(std::string_view name, std::string_view ext) {
  std::string out(name);
  if (ExtensionDot(name) == std::string_view::npos) {
    out += '.';
    out.append(ext);
  }
  return out;
}

std::string ChangeExtension(std::string_view name, std::string_view ext) {
  // Without an extension the position is npos and substr keeps the whole name.
  std::string out(name.substr(0, ExtensionDot(name)));
  out += '.';
  out.append(ext);
  return out;
}

std::string MemoFileName(std::string_view dataFileName) {
  std::string ext = "DBT";
  const std::size_t dot = ExtensionDot(dataFileName);
  if (dot != std::string_view::npos) {
    const std::string_view dataExt = dataFileName.substr(dot + 1);
    // Only lower-case letters change the result: "x.Dbf" gives "x.Dbt". Positions the data
    // extension lacks stay upper case, so "x.d" gives "x.dBT".
    for (std::size_t i = 0; i < ext.size() && i < dataExt.size(); ++i) {
      if (IsAsciiLower(dataExt[i])) ext[i] = AsciiLower(ext[i]);
    }
  }
  return ChangeExtension(dataFileName, ext);
}

std::string_view FileNamePart(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view BaseNamePart(std::string_view name) {
  const std::string_view file = FileNamePart(name);
  // Only the last extension is cut, so "a.b.dbf" gives "a.b".
  return file.substr(0, file.find_last_of('.'));
}

}  // namespace payquill
