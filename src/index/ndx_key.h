// Keys of index files: their order, their encoding, and the texts around them (the
// normalised key expression, the key-maker marker, index file names with option words).
//
// Character and key-maker keys compare as unsigned bytes over the key length; numeric and
// date keys are 8-byte IEEE doubles stored little-endian (a date is its Julian day number,
// the blank date 0) and compare as doubles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "index/index_name.h"
#include "index/ndx_header.h"

namespace payquill {

// < 0, 0 or > 0 as a sorts before, with or after b. Both spans hold at least keyLength
// bytes; numeric keys are 8 bytes.
int CompareKeys(KeyKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                std::size_t keyLength);

// The 8 stored bytes of a numeric or date key and back.
std::string EncodeNumericKey(double value);
double DecodeNumericKey(std::span<const std::uint8_t> key);

// Outside quotes: letters folded to upper case, blanks and tabs removed, both quote
// characters written as a double quote. Inside quotes everything is kept.
//   left(name,5) + 'a b'  ->  LEFT(NAME,5)+"a b"
std::string NormaliseKeyExpression(std::string_view text);

// The marker text a key-maker index keeps instead of an expression, normalised.
std::string KeyMakerMarker();

// Key-maker keys: DESCENDING replaces every byte by its complement (255 - value).
std::string DescendingKey(std::string_view key);
// The 4-character Soundex code of a text: its first letter and three digits; a text
// without letters gives four blanks.
std::string SoundexCode(std::string_view text);
inline constexpr int kSoundexLength = 4;

// An index file name as a caller gives it: the name and the option words after it.
struct IndexFileSpec {
  std::string name;  // with the default extension and directory applied
  bool unique = false;
  bool soundex = false;
  bool descending = false;
  bool noCache = false;
  bool defaultExtension = false;  // the name had no extension: ".NDX" was added
};

// A text: takes the option words " UNIQUE", " SOUNDEX", " DESCENDING", " NOCACHE" (whole
// words, any letter case) out of it and trims it. A path: keeps it whole and takes its
// options. Then adds the extension "NDX" when the name has none, and puts a name without a
// directory part into `tableDirectory` (may be empty). Names with '/', '\\' or ':' are taken
// as they are.
IndexFileSpec ParseIndexFileSpec(const IndexName& name, std::string_view tableDirectory);

}  // namespace payquill
