// Byte codecs of the data-file header and field descriptors. No I/O here: these turn
// fixed-size byte blocks into values and back; dbf_file.cc does the reading and writing.
//
// Data file: the 32-byte header, one 32-byte descriptor per field, the terminator 0x0D,
// the records (each: deletion flag ' ' or '*', then the fields in order), then 0x1A.
//
// Header (dBASE III family), 32 bytes, little-endian:
//   OFFSET  SIZE  DESCRIPTION
//   0       1     version byte; bit 7 set: the table has a memo file
//   1       1     year of last update - 1900 (low 8 bits)
//   2       1     month of last update, 1..12
//   3       1     day of last update, 1..31
//   4       4     record count
//   8       2     header length in bytes, terminator included (32 + 32 * fields + 1)
//   10      2     record length in bytes, deletion flag included
//   12      17    reserved, zero when created
//   29      1     language driver: the code page of the texts; 0x01 (code page 437) on the
//                 tables created here, any value read and kept as it is
//   30      2     reserved, zero when created
//
// Field descriptor (dBASE III family), 32 bytes:
//   OFFSET  SIZE  DESCRIPTION
//   0       11    field name, ASCII, padded with 0x00; the name ends at the first 0x00
//   11      1     type letter: C D F L M N
//   12      4     field data address, ignored, written as 0
//   16      1     field length
//   17      1     decimal count
//   18      14    reserved, zero
//
// dBASE II prolog (read, and rewritten by the header update only), header length 521:
//   OFFSET  SIZE  DESCRIPTION
//   0       1     version byte (low three bits 2)
//   1       2     record count
//   3       1     month of last update
//   4       1     day of last update
//   5       1     year of last update - 1900
//   6       2     record length
//   8       512   32 descriptor slots of 16 bytes; the list ends at the first slot whose
//                 first byte is 0x0D
//   520     1     0x0D when all 32 slots are used
//
// dBASE II descriptor slot, 16 bytes:
//   OFFSET  SIZE  DESCRIPTION
//   0       11    field name, ends at 0x00
//   11      1     type letter
//   12      1     field length
//   13      2     field data address, ignored
//   15      1     decimal count
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace payquill {

inline constexpr std::size_t kDbfHeaderSize = 32;
inline constexpr std::size_t kDbfDescriptorSize = 32;
inline constexpr std::size_t kDbase2SlotSize = 16;
inline constexpr std::size_t kDbase2SlotCount = 32;
inline constexpr std::uint16_t kDbase2HeaderLength = 521;
inline constexpr std::uint8_t kFieldTerminator = 0x0D;
inline constexpr std::uint8_t kEndOfFileMarker = 0x1A;
inline constexpr std::uint8_t kLiveFlag = 0x20;
inline constexpr std::uint8_t kDeletedFlag = 0x2A;
inline constexpr std::size_t kLanguageDriverOffset = 29;
// Language driver of code page 437 (US MS-DOS): the character set of every text we write.
inline constexpr std::uint8_t kCodePage437Driver = 0x01;

struct DbfPrologue {
  std::uint8_t version = 0;
  int year = 0;  // full year (1900 + stored byte)
  int month = 0;
  int day = 0;
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
};

// One field as its descriptor stores it (name cut at the first 0x00, at most 10 chars).
struct DescriptorFields {
  std::string name;
  char type = ' ';
  std::uint8_t length = 0;
  std::uint8_t decimals = 0;
};

DbfPrologue DecodeDbase3Prologue(std::span<const std::uint8_t, kDbfHeaderSize> header);
DbfPrologue DecodeDbase2Prologue(std::span<const std::uint8_t, kDbfHeaderSize> header);

// Writes bytes 0..11 of a dBASE III header (version, date, count, lengths); leaves the
// reserved bytes alone.
void EncodeDbase3Prologue(const DbfPrologue& p, std::span<std::uint8_t, kDbfHeaderSize> header);

// The first 8 bytes as the header update rewrites them: version, date, record count
// (dBASE III), or version, 16-bit count, month, day, year, record length (dBASE II).
std::array<std::uint8_t, 8> EncodeHeaderUpdate(const DbfPrologue& p, bool dBase2);

DescriptorFields DecodeDbase3Descriptor(std::span<const std::uint8_t, kDbfDescriptorSize> d);
DescriptorFields DecodeDbase2Slot(std::span<const std::uint8_t, kDbase2SlotSize> slot);
// Zeroes the descriptor and fills name (at most 10 chars), type, length and decimals.
void EncodeDbase3Descriptor(const DescriptorFields& f,
                            std::span<std::uint8_t, kDbfDescriptorSize> d);

// "MM/DD/YY" of a last-update date.
std::string LastUpdateText(const DbfPrologue& p);

}  // namespace payquill
