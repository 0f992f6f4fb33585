// The header block (block 0, the anchor node) of an index file.
//
// A file is a sequence of 512-byte blocks; block n starts at n * 512. Block 0 is the header,
// every other block a B-tree node (ndx_node.h). All integers little-endian.
//
//   OFFSET SIZE DESCRIPTION
//        0    4 root block: block number of the root node
//        4    4 next free block: blocks in the file = number the next new node receives
//        8    1 0 (other programs: reserved; one writer keeps its key count in 8..11)
//        9    1 key type letter C, N, F or D (this engine's addition; see KeyKind below)
//       10    2 0
//       12    2 key length in bytes, 1..100 (8 for numeric and date keys)
//       14    2 keys per node: 504 div entry size
//       16    2 key type code: 0 character, 1 numeric or date
//       18    2 entry size: 8 + key length rounded up to a multiple of 4
//       20    3 0
//       23    1 unique flag: 1 unique, 0 duplicates kept
//       24  101 key expression text, normalised, NUL-terminated (at most 100 characters);
//               for a key-maker index the normalised key-maker marker
//      488    4 check word: bitwise complement of the word at 492
//      492    4 the table's record count when the header was last written
//      496   13 the table's file name without directory, NUL-terminated (at most 12)
//     rest      0
//
// Bytes 8..11 and 20..22 of an existing file are kept as read and written back unchanged;
// only a new file gets zeros there. The check area (488..508) is written with every header
// write and read only by IndexInfo.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "index/ndx_status.h"

namespace payquill {

inline constexpr std::size_t kNdxBlockSize = 512;
inline constexpr std::size_t kNdxAnchorSize = 24;     // the header bytes before the text
inline constexpr std::size_t kNdxExprCapacity = 101;  // text area incl. its terminator
inline constexpr std::size_t kNdxMaxExprLength = 100;
inline constexpr int kNdxMaxKeyLength = 100;
inline constexpr std::size_t kNdxCheckWordOffset = 488;
inline constexpr std::size_t kNdxRecordCountOffset = 492;
inline constexpr std::size_t kNdxTableNameOffset = 496;
inline constexpr std::size_t kNdxTableNameCapacity = 13;

// How keys compare: as unsigned bytes over the key length, or as 8-byte doubles.
enum class KeyKind : std::uint8_t { kCharacter, kNumeric };

struct NdxHeader {
  std::uint32_t rootBlock = 1;
  std::uint32_t nextFreeBlock = 2;
  std::array<std::uint8_t, 4> bytes8{};  // 8..11 as read; [1] is the key type letter
  std::uint16_t keyLength = 0;
  std::uint16_t keysPerNode = 0;
  std::uint16_t keyTypeCode = 0;
  std::uint16_t entrySize = 0;
  std::array<std::uint8_t, 3> bytes20{};  // 20..22 as read
  std::uint8_t unique = 0;
  std::string expression;  // the text at 24 as stored (normalised by its writer)

  // Check area as read (Decode) or to be written (Encode).
  bool checkValid = false;
  std::int32_t checkRecordCount = -1;
  std::string checkTableName;

  char keyTypeLetter() const { return static_cast<char>(bytes8[1]); }
  // Character keys when byte 9 is 'C'; numeric when it is N, F or D. Files of other
  // programs leave byte 9 unset: the standard type code at 16 decides then (0 character).
  KeyKind keyKind() const;
};

// The sizes that follow from a key length: entry size 8 + the length rounded up to a
// multiple of 4, keys per node 504 div entry size.
std::uint16_t EntrySizeFor(int keyLength);
std::uint16_t KeysPerNodeFor(int keyLength);

// A header for a new index file: root 1, next free 2, zeros in 8..11 and 20..22.
// `letter` is C, N, F or D; numeric and date keys force key length 8.
NdxHeader NewNdxHeader(char letter, int keyLength, bool unique, std::string expression);

// Writes the full 512-byte header block: anchor, expression text (cut to 100 characters)
// and the check area from `recordCount` and `tableName` (cut to 12 characters).
void EncodeNdxHeader(const NdxHeader& header, std::uint32_t recordCount, std::string_view tableName,
                     std::span<std::uint8_t, kNdxBlockSize> block);
// Writes only the 24 anchor bytes.
void EncodeNdxAnchor(const NdxHeader& header, std::span<std::uint8_t, kNdxAnchorSize> out);

// Decodes the anchor (first 24 bytes) into `header`, keeping its expression and check
// area. Refuses (code 222) what no index of this format can hold: a key length outside
// 1..100, an entry size too small for the key, keys per node that do not fit a block, a
// numeric key that is not 8 bytes, a root block 0.
IndexStatus DecodeNdxAnchor(std::span<const std::uint8_t, kNdxAnchorSize> in, NdxHeader* header);
// Decodes a whole header block (anchor, expression text and check area).
IndexStatus DecodeNdxHeader(std::span<const std::uint8_t, kNdxBlockSize> block, NdxHeader* header);

}  // namespace payquill
