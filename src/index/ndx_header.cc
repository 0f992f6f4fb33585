/*
 * Converts the header block between its 512 bytes and NdxHeader, and derives the node sizes from a
 * key length. The whole-block functions build on the anchor functions, which handle the first 24
 * bytes, and add the expression and the check area. The limits that later node access relies on
 * are enforced when the anchor is decoded; encoding stores the fields as given.
 */
#include "index/ndx_header.h"

#include <algorithm>
#include <cstring>

#include "engine/coding.h"

namespace payquill {
namespace {

// Without a NUL the whole area is taken as text.
std::string TextAt(std::span<const std::uint8_t> area) {
  const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
  return std::string(area.begin(), end);
}

// One byte is reserved for the terminator, so a 13-byte area takes 12 characters. Bytes after the
// terminator are left alone, and the area must not be empty.
void PutText(std::span<std::uint8_t> area, std::string_view text) {
  const std::size_t n = std::min(text.size(), area.size() - 1);
  std::memcpy(area.data(), text.data(), n);
  area[n] = 0;
}

}  // namespace

// A known letter outranks the type code: 'C' with code 1 still gives character keys.
KeyKind NdxHeader::keyKind() const {
  switch (keyTypeLetter()) {
    case 'C':
      return KeyKind::kCharacter;
    case 'N':
    case 'F':
    case 'D':
      return KeyKind::kNumeric;
    default:
      return keyTypeCode == 0 ? KeyKind::kCharacter : KeyKind::kNumeric;
  }
}

// A 10-byte key is padded to 12, giving entries of 20 bytes.
std::uint16_t EntrySizeFor(int keyLength) {
  return static_cast<std::uint16_t>(8 + ((keyLength + 3) / 4) * 4);
}

// 504 is the block less 8 bytes for the key count and the rightmost pointer. Entries of 20 bytes
// give 25 keys, entries of 108 bytes (key length 100) give 4.
std::uint16_t KeysPerNodeFor(int keyLength) {
  return static_cast<std::uint16_t>(504 / EntrySizeFor(keyLength));
}

NdxHeader NewNdxHeader(char letter, int keyLength, bool unique, std::string expression) {
  NdxHeader h;
  const bool character = letter == 'C';
  // Must precede the size calculations, which would otherwise use the caller's length.
  if (!character) keyLength = 8;
  h.bytes8[1] = static_cast<std::uint8_t>(letter);
  h.keyLength = static_cast<std::uint16_t>(keyLength);
  h.entrySize = EntrySizeFor(keyLength);
  h.keysPerNode = KeysPerNodeFor(keyLength);
  h.keyTypeCode = character ? 0 : 1;
  h.unique = unique ? 1 : 0;
  h.expression = std::move(expression);
  return h;
}

void EncodeNdxAnchor(const NdxHeader& h, std::span<std::uint8_t, kNdxAnchorSize> out) {
  EncodeFixed32(out.subspan<0, 4>(), h.rootBlock);
  EncodeFixed32(out.subspan<4, 4>(), h.nextFreeBlock);
  std::copy(h.bytes8.begin(), h.bytes8.end(), out.begin() + 8);
  EncodeFixed16(out.subspan<12, 2>(), h.keyLength);
  EncodeFixed16(out.subspan<14, 2>(), h.keysPerNode);
  EncodeFixed16(out.subspan<16, 2>(), h.keyTypeCode);
  EncodeFixed16(out.subspan<18, 2>(), h.entrySize);
  std::copy(h.bytes20.begin(), h.bytes20.end(), out.begin() + 20);
  out[23] = h.unique;
}

void EncodeNdxHeader(const NdxHeader& h, std::uint32_t recordCount, std::string_view tableName,
                     std::span<std::uint8_t, kNdxBlockSize> block) {
  // PutText does not clear behind its text, so the block is zeroed first to keep stale bytes out
  // of the file.
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  EncodeNdxAnchor(h, block.subspan<0, kNdxAnchorSize>());
  PutText(block.subspan(kNdxAnchorSize, kNdxExprCapacity), h.expression);
  EncodeFixed32(block.subspan<kNdxCheckWordOffset, 4>(), ~recordCount);
  EncodeFixed32(block.subspan<kNdxRecordCountOffset, 4>(), recordCount);
  PutText(block.subspan(kNdxTableNameOffset, kNdxTableNameCapacity), tableName);
}

// Works on a copy of *out, so a refused anchor changes nothing and an accepted one keeps the
// fields stored elsewhere in the block.
IndexStatus DecodeNdxAnchor(std::span<const std::uint8_t, kNdxAnchorSize> in, NdxHeader* out) {
  NdxHeader h = *out;
  h.rootBlock = DecodeFixed32(in.subspan<0, 4>());
  h.nextFreeBlock = DecodeFixed32(in.subspan<4, 4>());
  std::copy(in.begin() + 8, in.begin() + 12, h.bytes8.begin());
  h.keyLength = DecodeFixed16(in.subspan<12, 2>());
  h.keysPerNode = DecodeFixed16(in.subspan<14, 2>());
  h.keyTypeCode = DecodeFixed16(in.subspan<16, 2>());
  h.entrySize = DecodeFixed16(in.subspan<18, 2>());
  std::copy(in.begin() + 20, in.begin() + 23, h.bytes20.begin());
  h.unique = in[23];
  const auto bad = [](const char* what) {
    return IndexStatus::Error(222, std::string("Corrupted index header: ") + what);
  };
  if (h.keyLength < 1 || h.keyLength > kNdxMaxKeyLength) return bad("key length");
  if (h.entrySize < h.keyLength + 8 || h.entrySize > 504) return bad("entry size");
  // Room for the count, keysPerNode entries and the rightmost pointer; two keys at least,
  // or a split could not divide a node.
  if (h.keysPerNode < 2 || 8 + std::size_t{h.keysPerNode} * h.entrySize > kNdxBlockSize) {
    return bad("keys per node");
  }
  const char letter = h.keyTypeLetter();
  const bool letterKnown = letter == 'C' || letter == 'N' || letter == 'F' || letter == 'D';
  // With no known letter the type code alone decides how keys compare, so only 0 and 1 are
  // accepted.
  if (!letterKnown && h.keyTypeCode > 1) return bad("key type");
  if (h.keyKind() == KeyKind::kNumeric && h.keyLength != 8) return bad("numeric key length");
  if (h.rootBlock == 0) return bad("root block");
  *out = std::move(h);
  return IndexStatus::Ok();
}

IndexStatus DecodeNdxHeader(std::span<const std::uint8_t, kNdxBlockSize> block, NdxHeader* out) {
  NdxHeader h;
  IndexStatus s = DecodeNdxAnchor(block.subspan<0, kNdxAnchorSize>(), &h);
  if (!s.ok()) return s;
  // Leaves out the terminator's byte, so text lacking a NUL still ends at 100 characters.
  h.expression = TextAt(block.subspan(kNdxAnchorSize, kNdxExprCapacity - 1));
  const std::uint32_t check = DecodeFixed32(block.subspan<kNdxCheckWordOffset, 4>());
  const std::uint32_t count = DecodeFixed32(block.subspan<kNdxRecordCountOffset, 4>());
  // A mismatch is not an error: the index still opens, with count -1 and no table name. A count of
  // 5 needs the check word 0xFFFFFFFA; an area of zeros fails, since the complement of 0 is
  // 0xFFFFFFFF.
  h.checkValid = check == ~count;
  h.checkRecordCount = h.checkValid ? static_cast<std::int32_t>(count) : -1;
  h.checkTableName =
      h.checkValid ? TextAt(block.subspan(kNdxTableNameOffset, kNdxTableNameCapacity)) : "";
  *out = std::move(h);
  return IndexStatus::Ok();
}

}  // namespace payquill
