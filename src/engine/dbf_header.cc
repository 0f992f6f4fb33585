/*
 * Converts header and field descriptor bytes to plain values and back for the two table layouts.
 * The decoders hide the different byte order of the layouts behind one DbfPrologue and one
 * DescriptorFields, so callers can treat both kinds alike. Writing a full dBASE III header reuses
 * the 8-byte update encoder, which keeps creation and later updates in step.
 */
#include "engine/dbf_header.h"

#include <algorithm>

#include "engine/coding.h"

namespace payquill {
namespace {

std::string NameUpToNul(std::span<const std::uint8_t> bytes) {
  std::string name;
  // Callers pass 11 bytes but at most 10 are taken, the same limit the encoder keeps, so a name
  // without a NUL still ends.
  for (std::uint8_t b : bytes.first(std::min<std::size_t>(bytes.size(), 10))) {
    if (b == 0) break;
    name += static_cast<char>(b);
  }
  return name;
}

std::string TwoDigits(int v) {
  // C++ % keeps the sign of its left operand, so 100 is added and the remainder taken again: 2024
  // gives 24, -5 gives 95.
  v = ((v % 100) + 100) % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

DbfPrologue DecodeDbase3Prologue(std::span<const std::uint8_t, kDbfHeaderSize> h) {
  DbfPrologue p;
  p.version = h[0];
  p.year = 1900 + h[1];
  p.month = h[2];
  p.day = h[3];
  p.recordCount = DecodeFixed32(h.subspan<4, 4>());
  p.headerLength = DecodeFixed16(h.subspan<8, 2>());
  p.recordLength = DecodeFixed16(h.subspan<10, 2>());
  return p;
}

DbfPrologue DecodeDbase2Prologue(std::span<const std::uint8_t, kDbfHeaderSize> h) {
  DbfPrologue p;
  p.version = h[0];
  p.recordCount = DecodeFixed16(h.subspan<1, 2>());
  p.month = h[3];
  p.day = h[4];
  p.year = 1900 + h[5];
  p.recordLength = DecodeFixed16(h.subspan<6, 2>());
  // The block stores no header length in this layout, so the fixed size is filled in.
  p.headerLength = kDbase2HeaderLength;
  return p;
}

void EncodeDbase3Prologue(const DbfPrologue& p, std::span<std::uint8_t, kDbfHeaderSize> h) {
  const std::array<std::uint8_t, 8> first = EncodeHeaderUpdate(p, false);
  std::copy(first.begin(), first.end(), h.begin());
  EncodeFixed16(h.subspan<8, 2>(), p.headerLength);
  EncodeFixed16(h.subspan<10, 2>(), p.recordLength);
}

std::array<std::uint8_t, 8> EncodeHeaderUpdate(const DbfPrologue& p, bool dBase2) {
  std::array<std::uint8_t, 8> out{};
  // Years 1900 to 2155 survive the round trip: 2024 is stored as 124 and decoded as 1900 + 124.
  const auto year = static_cast<std::uint8_t>((p.year - 1900) & 0xFF);
  out[0] = p.version;
  if (dBase2) {
    EncodeFixed16(std::span(out).subspan<1, 2>(), static_cast<std::uint16_t>(p.recordCount));
    out[3] = static_cast<std::uint8_t>(p.month);
    out[4] = static_cast<std::uint8_t>(p.day);
    out[5] = year;
    EncodeFixed16(std::span(out).subspan<6, 2>(), p.recordLength);
  } else {
    out[1] = year;
    out[2] = static_cast<std::uint8_t>(p.month);
    out[3] = static_cast<std::uint8_t>(p.day);
    EncodeFixed32(std::span(out).subspan<4, 4>(), p.recordCount);
  }
  return out;
}

DescriptorFields DecodeDbase3Descriptor(std::span<const std::uint8_t, kDbfDescriptorSize> d) {
  return {NameUpToNul(d.first<11>()), static_cast<char>(d[11]), d[16], d[17]};
}

DescriptorFields DecodeDbase2Slot(std::span<const std::uint8_t, kDbase2SlotSize> s) {
  return {NameUpToNul(s.first<11>()), static_cast<char>(s[11]), s[12], s[15]};
}

void EncodeDbase3Descriptor(const DescriptorFields& f,
                            std::span<std::uint8_t, kDbfDescriptorSize> d) {
  // Must come before the copy: the zeros left behind a short name are what end it when it is read
  // back.
  std::fill(d.begin(), d.end(), 0);
  const std::size_t n = std::min<std::size_t>(f.name.size(), 10);
  std::copy_n(f.name.begin(), n, d.begin());
  d[11] = static_cast<std::uint8_t>(f.type);
  d[16] = f.length;
  d[17] = f.decimals;
}

std::string LastUpdateText(const DbfPrologue& p) {
  return TwoDigits(p.month) + "/" + TwoDigits(p.day) + "/" + TwoDigits(p.year);
}

}  // namespace payquill
