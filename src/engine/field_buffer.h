// Conversions between the record image (the bytes of a record as stored) and the field
// buffer (typed slots, field_slot.h), and the slot layout of a table.
//
// Record image -> field buffer (DbfToBuffer), after every successful read:
//   deleted mark  1 when the first byte is '*'
//   C             length byte = field length, then the characters (trailing blanks kept)
//   D             YYYYMMDD shown in the current date format (blank: the blank picture)
//   N, F dec > 0  the text converted to a 48-bit real; the conversion stops at the first
//                 character that is not part of a number; blank reads as 0
//   N, F dec = 0  likewise to a signed 32-bit integer (clamped to its range)
//   L             1 for T t Y y, else 0
//   M             the block number (blank: 0)
// Field buffer -> record image (BufferToDbf), before every write:
//   flag          '*' when the deleted mark is non-zero, else ' '
//   C             the text cut at the field length and padded with blanks
//   D             blank texts and blank pictures: eight blanks; else YYYYMMDD cut out of the
//                 text by the positions of the format, and eight blanks when that is not a
//                 day of the calendar in years 0001..9999 (IsValidStoredDate); a two-digit
//                 year takes the century digits, except that a text equal to what the
//                 record's stored date shows as leaves the stored date as it is
//   N, F dec > 0  the value right-aligned with the field's decimals ("***" when too wide)
//   N, F dec = 0, M  the integer right-aligned ("***" when too wide)
//   L             'T' for non-zero, 'F' for zero
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/date_text.h"
#include "engine/dbf_file.h"

namespace payquill {

// Slot offsets of a field list: [0] = 0 (the deleted mark), [n] = start of field n's slot.
// The last entry is the buffer size.
std::vector<std::size_t> FieldSlotOffsets(std::span<const TFieldDesc> fields);

// REQUIRES: record.size() covers every field (OpenDBF checks it) and buffer is laid out by
// `offsets`.
void RecordToFieldBuffer(std::span<const std::uint8_t> record, std::span<const TFieldDesc> fields,
                         std::span<const std::size_t> offsets, std::span<std::uint8_t> buffer,
                         const DateFormat& format);
void FieldBufferToRecord(std::span<const std::uint8_t> buffer, std::span<const TFieldDesc> fields,
                         std::span<const std::size_t> offsets, std::span<std::uint8_t> record,
                         const DateFormat& format);
// Deleted mark 0, C slots blank at full length, D slots the blank picture, the rest 0.
void ClearFieldBuffer(std::span<const TFieldDesc> fields, std::span<const std::size_t> offsets,
                      std::span<std::uint8_t> buffer, const DateFormat& format);

// The numeric conversions of N and F fields.
double NumberFieldValue(std::span<const std::uint8_t> text);
std::int32_t IntegerFieldValue(std::span<const std::uint8_t> text);

}  // namespace payquill
