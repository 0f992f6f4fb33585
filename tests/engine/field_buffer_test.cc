/*
 * Checks the conversion between the typed slots of a field buffer and the fixed-width text of a
 * stored record. The helpers build a one-field table, fill its slot, run FieldBufferToRecord and
 * return the field's characters from the record. Dates get the closest look, because the result
 * can depend on what the record held before as well as on the slot.
 */
#include "engine/field_buffer.h"

#include <gtest/gtest.h>

#include "engine/field_slot.h"
#include "engine/number_text.h"
#include "engine/real48.h"

namespace payquill {
namespace {

// Month/day/year with two-digit years counted from 2000, so 99 means 2099.
constexpr DateFormat kUs{0, false, 2000};

// One N field of the given width and decimals at offset 1.
std::string StoredNumber(double value, std::uint8_t width, std::uint8_t decimals) {
  const TFieldDesc fields[] = {{"N", 'N', width, decimals, 1}};
  // Indexed by field number from 1, with the total buffer size as the last element; byte 0 lies
  // before the first slot.
  const auto offsets = FieldSlotOffsets(fields);
  std::vector<std::uint8_t> buffer(offsets.back());
  std::vector<std::uint8_t> record(1u + width);
  // The decimals decide the slot type: a field with decimals holds a Real48, one without a 32-bit
  // integer.
  if (decimals > 0) {
    PutRealSlot(std::span(buffer).subspan(1), value);
  } else {
    PutIntSlot(std::span(buffer).subspan(1), static_cast<std::int32_t>(value));
  }
  FieldBufferToRecord(buffer, fields, offsets, record, kUs);
  return std::string(record.begin() + 1, record.end());
}

TEST(FieldBufferTest, NumbersAreStoredAsTheNumberFormatterWritesThem) {
  // All values fit a 32-bit integer, -2147483648 being the lowest, because the cases without
  // decimals cast them to one.
  const double values[] = {0,       1,        -1,  1234.5,      -0.001, 0.005,     12.345,
                           -12.345, 99999.99, 1e9, -2147483648, 0.125,  123456.789};
  for (double v : values) {
    for (int width : {1, 5, 8, 12, 20}) {
      for (int dec : {0, 1, 2, 4}) {
        if (dec >= width) continue;
        // Without decimals the fraction is cut off before it reaches the slot: 1234.5 is stored as
        // 1234 and -0.001 as 0.
        const double stored = dec > 0 ? v : static_cast<double>(static_cast<std::int32_t>(v));
        // The expected value takes the same trip through Real48, which has less precision than a
        // double; formatting v directly could differ in the last digits.
        const std::string expected =
            dec > 0 ? FormatNumberField(DecodeReal48(EncodeReal48(v)), width, dec)
                    : FormatIntegerField(static_cast<std::int64_t>(stored), width);
        EXPECT_EQ(StoredNumber(v, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(dec)),
                  expected)
            << v << " " << width << " " << dec;
      }
    }
  }
}

TEST(FieldBufferTest, TextToNumberStopsAtTheFirstForeignCharacter) {
  auto num = [](std::string_view s) {
    return NumberFieldValue({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  auto integer = [](std::string_view s) {
    return IntegerFieldValue({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  EXPECT_DOUBLE_EQ(num("   12.50"), 12.5);
  EXPECT_DOUBLE_EQ(num("  -3.25x"), -3.25);
  EXPECT_DOUBLE_EQ(num("        "), 0.0);
  EXPECT_DOUBLE_EQ(num("*****"), 0.0);
  EXPECT_EQ(integer("   42"), 42);
  EXPECT_EQ(integer("  -7"), -7);
  // Too large for 32 bits, so the result stops at the highest value instead of wrapping.
  EXPECT_EQ(integer("99999999999"), 2147483647);
  EXPECT_EQ(integer("   "), 0);
}

TEST(FieldBufferTest, ClearedBufferHasBlankTextsAndDates) {
  const TFieldDesc fields[] = {{"C", 'C', 4, 0, 1}, {"D", 'D', 8, 0, 5}, {"N", 'N', 5, 2, 13}};
  const auto offsets = FieldSlotOffsets(fields);
  // Filled with a non-zero byte so that anything the clearing leaves untouched shows up.
  std::vector<std::uint8_t> buffer(offsets.back(), 0xEE);
  ClearFieldBuffer(fields, offsets, buffer, {2, true, 2000});
  EXPECT_EQ(GetTextSlot(std::span(buffer).subspan(offsets[1], 5)), "    ");
  // The blank picture keeps its separators and, with century on, is ten characters long; the slot
  // takes one byte more.
  EXPECT_EQ(GetTextSlot(std::span(buffer).subspan(offsets[2], 11)), "  /  /    ");
  EXPECT_EQ(GetRealSlot(std::span(buffer).subspan(offsets[3], 6)), 0.0);
  EXPECT_EQ(buffer[0], 0);
}

// One D field at offset 1: the record image holds `stored`, the buffer `text`.
std::string RewrittenDate(std::string_view stored, std::string_view text, const DateFormat& f) {
  const TFieldDesc fields[] = {{"D", 'D', 8, 0, 1}};
  const auto offsets = FieldSlotOffsets(fields);
  std::vector<std::uint8_t> buffer(offsets.back());
  std::vector<std::uint8_t> record(9, ' ');
  // The old date has to be in the record before the conversion, which compares it with the slot's
  // text.
  std::copy(stored.begin(), stored.end(), record.begin() + 1);
  PutTextSlot(std::span(buffer).subspan(offsets[1]), text);
  FieldBufferToRecord(buffer, fields, offsets, record, f);
  return std::string(record.begin() + 1, record.end());
}

// A two-digit text has lost its century, and the record image is the only place it can be
// recovered from. 19990315 displays as 03/15/99, so that same text keeps 1999, while 03/16/99
// differs and becomes 2000 + 99.
TEST(FieldBufferTest, TwoDigitYearsTakeTheCenturyBaseUnlessTheStoredDateShowsTheSameText) {
  struct Case {
    std::string_view stored, text;
    DateFormat format;
    std::string_view expected;
  } const cases[] = {
      // A record read and written back unchanged keeps its century.
      {"19990315", "03/15/99", kUs, "19990315"},
      {"18991231", "31/12/99", {2, false, 2000}, "18991231"},
      {"19990315", "99.03.15", {1, false, 2000}, "19990315"},
      // A changed text, or a blank record image, takes the century base.
      {"19990315", "03/16/99", kUs, "20990316"},
      {"        ", "03/15/99", kUs, "20990315"},
      {"        ", "31/12/99", {2, false, 2000}, "20991231"},
      // Four-digit years are exact either way.
      {"19990315", "03/15/2099", {0, true, 2000}, "20990315"},
      {"20990315", "03/15/1999", {0, true, 2000}, "19990315"},
      // Blank pictures store a blank date whatever the record held.
      {"19990315", "  /  /  ", kUs, "        "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewrittenDate(c.stored, c.text, c.format), c.expected) << c.stored << " " << c.text;
  }
}

// Only a day of the calendar or the blank date reaches the file: a text that names no day
// stores the blank date (every reader takes it), never its characters.
TEST(FieldBufferTest, DateTextsThatNameNoDayStoreTheBlankDate) {
  constexpr DateFormat kIso{1, true, 2000};
  struct Case {
    std::string_view text;
    DateFormat format;
    std::string_view expected;
  } const cases[] = {
      {"+026.02.03", kIso, "        "}, {" 999.01.01", kIso, "        "},
      {"2024.02.30", kIso, "        "}, {"0000.01.01", kIso, "        "},
      {"2023.13.01", kIso, "        "}, {"2024.00.10", kIso, "        "},
      {"02/30/24", kUs, "        "},    {"ab/cd/ef", kUs, "        "},
      {"2024.02.29", kIso, "20240229"}, {"0001.01.01", kIso, "00010101"},
      {"9999.12.31", kIso, "99991231"}, {"02/29/24", kUs, "20240229"},
  };
  for (const Case& c : cases) {
    // Run over an old date and over a blank one: a text that names no day must blank the field,
    // not leave 19990315 standing.
    EXPECT_EQ(RewrittenDate("19990315", c.text, c.format), c.expected) << c.text;
    EXPECT_EQ(RewrittenDate("        ", c.text, c.format), c.expected) << c.text;
  }
  EXPECT_TRUE(IsValidStoredDate("20240229"));
  // In turn: 29 February outside a leap year, a point among the digits, year 0, seven characters,
  // and a blank inside.
  for (std::string_view bad : {"20230229", "000002.0", "00000101", "2024010", "2024 101"}) {
    EXPECT_FALSE(IsValidStoredDate(bad)) << bad;
  }
}

}  // namespace
}  // namespace payquill
