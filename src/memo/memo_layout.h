// The on-disk structures of memo files, with their little-endian codecs.
//
// A memo file is a sequence of fixed-size blocks; block n starts at n * block size and
// block 0 holds the header. A data file's M field holds the number of a memo's first block:
// 0 no memo, n > 0 the memo at block n, n < 0 a binary memo at block -n (never read as text).
//
// Two layouts exist. Which one a table uses follows its data file's version byte: 0x8B is
// dBASE IV, 0x83 dBASE III, anything else the engine's MemoVersion setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace payquill {

enum class MemoFormat : std::uint8_t { kDbase3, kDbase4 };

inline constexpr std::uint32_t kDbase3BlockSize = 512;
inline constexpr std::uint32_t kDefaultBlockSize = 512;
// Smallest dBASE IV block size this engine accepts: a block must hold the 8-byte memo and
// free-group headers. Other values below it are refused at open.
inline constexpr std::uint32_t kMinBlockSize = 8;
inline constexpr std::uint8_t kMemoEnd = 0x1A;  // ends dBASE III memo text
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kSoftReturn = 0x8D;
inline constexpr std::uint8_t kLineFeed = 0x0A;

MemoFormat MemoFormatOfVersion(std::uint8_t dbfVersion, std::uint8_t memoVersionSetting);

// dBASE III header, block 0 (512 bytes):
//   OFFSET SIZE DESCRIPTION
//   0      4    next free block: where the next memo will be written
//   4      508  zero (other programs may keep private values here; never interpreted)
// A new file is this block with next free block 1, followed by one byte 0x1A (513 bytes).
inline constexpr std::size_t kDbase3HeaderSize = 4;
std::uint32_t DecodeDbase3Header(std::span<const std::uint8_t, kDbase3HeaderSize> in);
void EncodeDbase3Header(std::uint32_t nextFreeBlock,
                        std::span<std::uint8_t, kDbase3HeaderSize> out);

// dBASE IV header, the first 24 bytes of block 0:
//   OFFSET SIZE DESCRIPTION
//   0      4    first free block: head of the free chain; with no free group, the first
//               block beyond the used part of the file
//   4      4    zero
//   8      8    base name of the data file, up to 8 characters, zero-padded
//   16     2    zero
//   18     2    0x0102 (bytes 02 01)
//   20     2    block size; 0 means 512
//   22     2    zero
inline constexpr std::size_t kDbase4HeaderSize = 24;
struct Dbase4Header {
  std::uint32_t firstFree = 1;
  char baseName[8] = {};
  std::uint16_t blockSize = kDefaultBlockSize;  // as stored; 0 reads as 512
};
Dbase4Header DecodeDbase4Header(std::span<const std::uint8_t, kDbase4HeaderSize> in);
void EncodeDbase4Header(const Dbase4Header& header, std::span<std::uint8_t, kDbase4HeaderSize> out);
void SetDbase4BaseName(Dbase4Header& header, std::string_view dataFileBaseName);

// dBASE IV memo, at the first block of its group:
//   OFFSET SIZE DESCRIPTION
//   0      4    FF FF 08 00 (marks a memo)
//   4      4    text length + 8
//   8      ...  the text; then one byte 0x1F outside the length, and zeros to the end of the
//               last block. The length alone delimits the text here; the 0x1F is for
//               readers that read `length` bytes after the header (python3-dbfread) and
//               stop at 0x1F, as they do in files dBASE IV wrote.
// A free group of blocks, at its first block:
//   OFFSET SIZE DESCRIPTION
//   0      4    first block of the next free group (ascending; the chain ends with the
//               first block beyond the used part of the file)
//   4      4    number of blocks in this group
inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::uint8_t kMemoMark[4] = {0xFF, 0xFF, 0x08, 0x00};
// True when the 8 bytes start with the dBASE IV memo mark.
bool IsDbase4MemoHeader(std::span<const std::uint8_t, kBlockHeaderSize> in);
// The stored length field (text length + 8).
std::uint32_t DecodeDbase4MemoLength(std::span<const std::uint8_t, kBlockHeaderSize> in);
void EncodeDbase4MemoHeader(std::uint32_t textLength,
                            std::span<std::uint8_t, kBlockHeaderSize> out);

struct FreeGroup {
  std::uint32_t next = 0;
  std::uint32_t blocks = 0;
};
FreeGroup DecodeFreeGroup(std::span<const std::uint8_t, kBlockHeaderSize> in);
void EncodeFreeGroup(const FreeGroup& group, std::span<std::uint8_t, kBlockHeaderSize> out);

inline constexpr std::uint8_t kDbase4TextEnd = 0x1F;
// Blocks a new dBASE IV memo of `textLength` bytes takes: (length + 8) div block size + 1,
// which always leaves room for the 0x1F after the text.
std::uint32_t Dbase4BlocksFor(std::uint64_t textLength, std::uint32_t blockSize);

}  // namespace payquill
