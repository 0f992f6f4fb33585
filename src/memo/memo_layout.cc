/*
 * Converts memo file headers, memo block headers and free-group records between raw little-endian
 * bytes and values, and works out how many blocks a memo takes. The functions keep no state and
 * touch no file; callers read or write the bytes themselves. Decoders return what the bytes hold
 * without judging it, so testing the memo mark and checking ranges are separate steps.
 */
#include "memo/memo_layout.h"

#include <algorithm>

#include "engine/coding.h"

namespace payquill {

MemoFormat MemoFormatOfVersion(std::uint8_t dbfVersion, std::uint8_t memoVersionSetting) {
  if (dbfVersion == 0x8B) return MemoFormat::kDbase4;
  if (dbfVersion == 0x83) return MemoFormat::kDbase3;
  return memoVersionSetting == 0x8B ? MemoFormat::kDbase4 : MemoFormat::kDbase3;
}

std::uint32_t DecodeDbase3Header(std::span<const std::uint8_t, kDbase3HeaderSize> in) {
  return DecodeFixed32(in);
}

void EncodeDbase3Header(std::uint32_t nextFreeBlock,
                        std::span<std::uint8_t, kDbase3HeaderSize> out) {
  EncodeFixed32(out, nextFreeBlock);
}

Dbase4Header DecodeDbase4Header(std::span<const std::uint8_t, kDbase4HeaderSize> in) {
  Dbase4Header h;
  h.firstFree = DecodeFixed32(in.subspan<0, 4>());
  // All eight bytes are copied with no terminator added, so a full-length name has no ending zero
  // and must not be read as a C string.
  std::copy_n(in.begin() + 8, 8, h.baseName);
  // A stored 0 is passed on as 0; the caller has to turn it into 512 before dividing by it.
  h.blockSize = DecodeFixed16(in.subspan<20, 2>());
  return h;
}

void EncodeDbase4Header(const Dbase4Header& header,
                        std::span<std::uint8_t, kDbase4HeaderSize> out) {
  // Clearing first gives the reserved bytes 4-7, 16-17 and 22-23 their zeros, since nothing below
  // writes them.
  std::fill(out.begin(), out.end(), 0);
  EncodeFixed32(out.subspan<0, 4>(), header.firstFree);
  std::copy_n(header.baseName, 8, out.begin() + 8);
  out[18] = 0x02;
  out[19] = 0x01;
  EncodeFixed16(out.subspan<20, 2>(), header.blockSize);
}

void SetDbase4BaseName(Dbase4Header& header, std::string_view dataFileBaseName) {
  std::fill(std::begin(header.baseName), std::end(header.baseName), 0);
  // A longer name is cut: "CHECKS2024" is stored as "CHECKS20".
  std::copy_n(dataFileBaseName.begin(), std::min<std::size_t>(dataFileBaseName.size(), 8),
              header.baseName);
}

bool IsDbase4MemoHeader(std::span<const std::uint8_t, kBlockHeaderSize> in) {
  return std::equal(std::begin(kMemoMark), std::end(kMemoMark), in.begin());
}

std::uint32_t DecodeDbase4MemoLength(std::span<const std::uint8_t, kBlockHeaderSize> in) {
  return DecodeFixed32(in.subspan<4, 4>());
}

void EncodeDbase4MemoHeader(std::uint32_t textLength,
                            std::span<std::uint8_t, kBlockHeaderSize> out) {
  std::copy(std::begin(kMemoMark), std::end(kMemoMark), out.begin());
  // The stored length counts the header too: 100 bytes of text give 108.
  EncodeFixed32(out.subspan<4, 4>(), textLength + static_cast<std::uint32_t>(kBlockHeaderSize));
}

FreeGroup DecodeFreeGroup(std::span<const std::uint8_t, kBlockHeaderSize> in) {
  return {DecodeFixed32(in.subspan<0, 4>()), DecodeFixed32(in.subspan<4, 4>())};
}

void EncodeFreeGroup(const FreeGroup& group, std::span<std::uint8_t, kBlockHeaderSize> out) {
  EncodeFixed32(out.subspan<0, 4>(), group.next);
  EncodeFixed32(out.subspan<4, 4>(), group.blocks);
}

std::uint32_t Dbase4BlocksFor(std::uint64_t textLength, std::uint32_t blockSize) {
  // With 512-byte blocks, 503 bytes of text give 511 / 512 + 1 = 1 block, and 504 give 512 / 512 +
  // 1 = 2, the second holding the end byte. The block size must not be 0.
  return static_cast<std::uint32_t>((textLength + kBlockHeaderSize) / blockSize + 1);
}

}  // namespace payquill
