/*
 * Translates a record between its stored bytes and the typed slots of a field buffer, in both
 * directions, and computes where the slots lie. FieldSlotOffsets has to run first: both
 * conversions and ClearFieldBuffer find their slots through its result, so offsets and fields must
 * describe the same list in the same order. Each conversion walks the fields once and chooses by
 * type letter. N and F text is parsed by NumberFieldValue or IntegerFieldValue on the way in and
 * written by PutNumber on the way out.
 */
#include "engine/field_buffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/dbf_header.h"
#include "engine/field_slot.h"
#include "engine/number_text.h"

namespace payquill {
namespace {

// The result is a view of the same bytes, so it is valid only while the record or buffer behind it
// lives.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string_view TrimmedNumber(std::span<const std::uint8_t> text) {
  std::string_view s = AsText(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  // std::from_chars accepts a leading minus but no plus, so "+12" would otherwise fail to parse
  // and read as 0.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

std::span<const std::uint8_t> FieldBytes(std::span<const std::uint8_t> record,
                                         const TFieldDesc& f) {
  return record.subspan(f.offset, f.length);
}

// Index 0 is the deleted mark, so field i of the list is slot i + 1. The end is the next entry's
// start, which is why the offsets need a closing entry after the last field.
std::span<std::uint8_t> Slot(std::span<std::uint8_t> buffer, std::span<const std::size_t> offsets,
                             std::size_t i) {
  return buffer.subspan(offsets[i], offsets[i + 1] - offsets[i]);
}

std::span<const std::uint8_t> Slot(std::span<const std::uint8_t> buffer,
                                   std::span<const std::size_t> offsets, std::size_t i) {
  return buffer.subspan(offsets[i], offsets[i + 1] - offsets[i]);
}

// Copies `text` into the field's bytes, cut and padded with blanks.
void PutPadded(std::span<std::uint8_t> dst, std::string_view text) {
  const std::size_t n = std::min(text.size(), dst.size());
  std::copy_n(text.begin(), n, dst.begin());
  std::fill(dst.begin() + static_cast<std::ptrdiff_t>(n), dst.end(), ' ');
}

// FormatNumberField (number_text.h) into the field's bytes without a heap allocation:
// `decimals` digits after '.', right-aligned, asterisks when too wide, no "-0.00".
void PutNumber(std::span<std::uint8_t> dst, double value, int decimals) {
  // The largest double has 309 digits before the point. Should the requested decimals not fit as
  // well, to_chars reports an error and the field gets asterisks.
  char text[400];
  std::to_chars_result res{};
  if (!std::isfinite(value)) {
    res.ec = std::errc::value_too_large;
  } else {
    res = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  }
  std::string_view s(text, res.ec == std::errc{} ? static_cast<std::size_t>(res.ptr - text) : 0);
  // A small negative can round to zero: -0.004 with two decimals gives "-0.00", which becomes
  // "0.00". The sign goes before the width test, so this value still fits a field four wide.
  if (!s.empty() && s.front() == '-' && s.find_first_not_of("-0.") == std::string_view::npos) {
    s.remove_prefix(1);
  }
  if (res.ec != std::errc{} || s.size() > dst.size()) {
    std::fill(dst.begin(), dst.end(), std::uint8_t{'*'});
    return;
  }
  const std::size_t pad = dst.size() - s.size();
  std::fill_n(dst.begin(), pad, std::uint8_t{' '});
  std::memcpy(dst.data() + pad, s.data(), s.size());
}

// Only exact matches count. A partly filled text such as "  /15/24" is not blank here and goes on
// to the date conversion and its validity check.
bool IsBlankDateText(std::string_view text) {
  static constexpr std::string_view kBlank[] = {"",           "        ",  "          ", "  /  /  ",
                                                "  /  /    ", "  -  -  ",  "  -  -    ", "  .  .  ",
                                                "  .  .    ", "    .  .  "};
  return std::find(std::begin(kBlank), std::end(kBlank), text) != std::end(kBlank);
}

}  // namespace

std::vector<std::size_t> FieldSlotOffsets(std::span<const TFieldDesc> fields) {
  std::vector<std::size_t> offsets;
  // One entry for the deleted mark, one for each field and one for the end. A C field of length 10
  // followed by an N field with two decimals gives 0, 1, 12, 18.
  offsets.reserve(fields.size() + 2);
  offsets.push_back(0);
  std::size_t at = 1;
  for (const TFieldDesc& f : fields) {
    offsets.push_back(at);
    at += FieldSlotSize(f.type, f.length, f.decimals);
  }
  offsets.push_back(at);
  return offsets;
}

// Parsing stops at the first character that does not belong to a number, so "12.5x" gives 12.5.
// Blank text and text outside the range of a double both give 0.
double NumberFieldValue(std::span<const std::uint8_t> text) {
  const std::string_view s = TrimmedNumber(text);
  double value = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  return res.ec == std::errc{} ? value : 0.0;
}

std::int32_t IntegerFieldValue(std::span<const std::uint8_t> text) {
  const std::string_view s = TrimmedNumber(text);
  // Parsed in 64 bits so that a value just beyond 32 bits is still known and can be clamped:
  // "3000000000" gives 2147483647. "12.7" stops at the point and gives 12.
  std::int64_t value = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  // Too long even for 64 bits. from_chars leaves value untouched in this case, so the sign
  // character decides which limit is returned. The text cannot be empty here, because this error
  // needs digits.
  if (res.ec == std::errc::result_out_of_range) {
    return s.front() == '-' ? std::numeric_limits<std::int32_t>::min()
                            : std::numeric_limits<std::int32_t>::max();
  }
  if (res.ec != std::errc{}) return 0;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void RecordToFieldBuffer(std::span<const std::uint8_t> record, std::span<const TFieldDesc> fields,
                         std::span<const std::size_t> offsets, std::span<std::uint8_t> buffer,
                         const DateFormat& format) {
  buffer[0] = record[0] == kDeletedFlag ? 1 : 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TFieldDesc& f = fields[i];
    const auto bytes = FieldBytes(record, f);
    const auto slot = Slot(buffer, offsets, i + 1);
    switch (f.type) {
      case 'C':
        PutTextSlot(slot, AsText(bytes));
        break;
      case 'D':
        // A stored date is eight characters. The min keeps first() within bounds when the field is
        // declared shorter.
        PutTextSlot(slot, StoredDateToDateText(
                              AsText(bytes.first(std::min<std::size_t>(bytes.size(), 8))), format));
        break;
      case 'N':
      case 'F':
        // This test must agree with FieldSlotSize, which gives 6 bytes with decimals and 4
        // without. A real put into a 4-byte slot would run into the next field.
        if (f.decimals > 0) {
          PutRealSlot(slot, NumberFieldValue(bytes));
        } else {
          PutIntSlot(slot, IntegerFieldValue(bytes));
        }
        break;
      case 'L': {
        const std::uint8_t c = bytes.empty() ? ' ' : bytes[0];
        PutLogicalSlot(slot, c == 'T' || c == 't' || c == 'Y' || c == 'y');
        break;
      }
      case 'M':
        PutIntSlot(slot, IntegerFieldValue(bytes));
        break;
      // An unknown type has a slot of size 0, so there is nowhere to put a value. On the way back
      // its record bytes are left as they were.
      default:
        break;
    }
  }
}

void FieldBufferToRecord(std::span<const std::uint8_t> buffer, std::span<const TFieldDesc> fields,
                         std::span<const std::size_t> offsets, std::span<std::uint8_t> record,
                         const DateFormat& format) {
  record[0] = buffer[0] != 0 ? kDeletedFlag : kLiveFlag;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TFieldDesc& f = fields[i];
    auto dst = record.subspan(f.offset, f.length);
    const auto slot = Slot(buffer, offsets, i + 1);
    switch (f.type) {
      case 'C': {
        // The slot's text without a copy: length byte (clipped to the slot), characters.
        const std::size_t n = slot.empty() ? 0 : std::min<std::size_t>(slot[0], slot.size() - 1);
        PutPadded(dst, n == 0 ? std::string_view{} : AsText(slot.subspan(1, n)));
        break;
      }
      // The record must still hold its previous bytes when it is passed in, because the date case
      // reads the old date from dst before deciding whether to overwrite it.
      case 'D': {
        const std::string text = GetTextSlot(slot);
        if (IsBlankDateText(text)) {
          PutPadded(dst, std::string(8, ' '));
          break;
        }
        // A two-digit year cannot tell centuries apart: 19990315 shows as 03/15/99, and
        // written back through the century base it would become 20990315. A text that is
        // exactly what the stored date shows as keeps the stored date, so rewriting a record
        // never moves a date it did not change.
        if (dst.size() == 8 && StoredDateToDateText(AsText(dst), format) == text) break;
        // Only a day of the calendar is ever stored: a text that names none ("02/30/24",
        // "+026.02.03", a year 0000) stores the blank date, which every reader takes, where
        // its characters would make a date field no reader can read.
        const std::string stored = DateTextToStoredDate(text, format);
        PutPadded(dst, IsValidStoredDate(stored) ? stored : std::string(8, ' '));
        break;
      }
      case 'N':
      case 'F':
        if (f.decimals > 0) {
          PutNumber(dst, GetRealSlot(slot), f.decimals);
        } else {
          // Every 32-bit integer is exact in a double, so sharing PutNumber with the real case
          // loses no digits.
          PutNumber(dst, GetIntSlot(slot), 0);
        }
        break;
      case 'L':
        PutPadded(dst, GetLogicalSlot(slot) ? "T" : "F");
        break;
      case 'M': {
        // No memo is stored as blanks, as dBASE and other programs store it (some readers
        // take a written 0 for a block number).
        const std::int32_t block = GetIntSlot(slot);
        PutPadded(dst, block == 0 ? std::string() : FormatIntegerField(block, f.length));
        break;
      }
      default:
        break;
    }
  }
}

void ClearFieldBuffer(std::span<const TFieldDesc> fields, std::span<const std::size_t> offsets,
                      std::span<std::uint8_t> buffer, const DateFormat& format) {
  // Zeroing everything first settles the deleted mark and the number, memo and logical slots. The
  // loop then only has to treat C and D.
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  const std::string blankDate = BlankDatePicture(format);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto slot = Slot(buffer, offsets, i + 1);
    if (fields[i].type == 'C' && !slot.empty()) {
      // Blanks at full length are the form RecordToFieldBuffer gives a blank C field, so a cleared
      // buffer and a blank record read alike. A field of length 10 gets the length byte 10 and ten
      // blanks.
      const std::size_t n = std::min<std::size_t>(fields[i].length, slot.size() - 1);
      slot[0] = static_cast<std::uint8_t>(n);
      std::fill_n(slot.begin() + 1, n, std::uint8_t{' '});
    } else if (fields[i].type == 'D') {
      PutTextSlot(slot, blankDate);
    }
  }
}

}  // namespace payquill
