// The engine's small file utilities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace payquill {

// True when a regular file of that name (or matching that pattern with * and ?) exists.
bool FileExists(std::string_view nameOrPattern);
// A name without * or ? deletes that file (failure: the platform's code, "Error erasing
// <name>"). A pattern deletes every matching regular file in its directory, skipping those
// that cannot be deleted (any failure: code 5, "Could not erase <count> files like
// <pattern>"). Returns true when everything asked for was deleted.
bool EraseFiles(std::string_view nameOrPattern);
// The full name of a new, empty, uniquely named file "DUZ..." in the temporary-files
// directory; "" after code and "Error requesting unique file name [UniqueFilename]".
std::string UniqueFilename();
// Free space in units of 1024 bytes of the file system of the current directory, or -1.
// Drive numbers (0 current, 1 A, ...) have no meaning here; every drive is the current one.
std::int64_t DiskFree(int drive = 0);

}  // namespace payquill
