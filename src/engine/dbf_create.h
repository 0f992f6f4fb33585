// Creating a data file (and its memo file when the table has memo fields).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbf_file.h"

namespace payquill {

// Writes a new, empty data file for `fields` (name, type, length, decimals; offsets are
// ignored), replacing any file of that name, and a new memo file when there is an M field.
// Names are trimmed, cut to 10 characters and upper-cased; D, L and M lengths are forced to
// 8, 1 and 10; decimals are kept for N and F only. The handle is left closed; ErrorCode()
// 0 means success.
// The new file is written beside the old one and renamed over it only when complete, so a
// failed create leaves an existing file as it was. A file another program has open with a
// sharing mode is not replaced (code 32).
// Two fields whose normalised names are equal, and N or F decimals not below the length,
// are invalid definitions (code 211) like an unknown type.
void CreateDbf(TDbfHandle& handle, std::string_view fileName, std::span<const TFieldDesc> fields);
// CreateDbf for a file name a user gave: `fileName` is the path exactly as given (no blanks
// removed), with the default extension "DBF" when it has none.
void CreateDbfFile(TDbfHandle& handle, std::string_view fileName,
                   std::span<const TFieldDesc> fields);

// The bytes of a new memo file: dBASE III (version 0x83 tables): a 512-byte header whose
// first 4 bytes hold the next free block 1, then 0x1A. dBASE IV (0x8B): block 0 of 512
// bytes starting with the 24-byte header (first free block 1, the data file's base name in
// 8 bytes, 02 01 at offset 18, block size 512 at offset 20), the rest zero.
std::vector<std::uint8_t> NewMemoFileImage(bool dBase4, std::string_view dataFileBaseName);

}  // namespace payquill
