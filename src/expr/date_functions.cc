#include "expr/date_functions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/calendar.h"

namespace payquill::expr {
namespace {

void TwoDigits(int v, char* out) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

// Unicode code points of code page 437's bytes 0x80..0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

char OemOf(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (int i = 0; i < 128; ++i) {
    if (kCp437High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string DtocText(double value, const DateFormat& format) {
  char buffer[10];
  return std::string(buffer, WriteDtoc(value, format, buffer));
}

bool IsBlank(double value) { return DayNumberOf(value) < kFirstDayNumber; }

int CopyName(const std::string& utf8, char out[14]) {
  return Utf8ToOem(utf8.data(), static_cast<int>(utf8.size()), out, 14);
}

}  // namespace

std::int32_t DayNumberOf(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void WriteDtos(double value, char out[8]) {
  const auto date = DateFromDayNumber(std::min(DayNumberOf(value), kLastDayNumber));
  if (!date) {
    std::memset(out, ' ', 8);
    return;
  }
  TwoDigits(date->year / 100, out);
  TwoDigits(date->year % 100, out + 2);
  TwoDigits(date->month, out + 4);
  TwoDigits(date->day, out + 6);
}

int WriteDtoc(double value, const DateFormat& format, char out[10]) {
  const std::string text = DayNumberToDateText(DayNumberOf(value), format);
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 10));
  std::memcpy(out, text.data(), n);
  return n;
}

int DatePartOf(double value, DatePart part, const DateFormat& format) {
  if (IsBlank(value)) return 0;
  const std::string text = DtocText(value, format);
  switch (part) {
    case DatePart::kDay: return DayOfText(text, format);
    case DatePart::kMonth: return MonthOfText(text, format);
    case DatePart::kYear: return YearOfText(text, format);
    case DatePart::kDayOfWeek: return DayOfWeekOfText(text, format);
  }
  return 0;
}

int WriteDayName(double value, const DateFormat& format, char out[14]) {
  return CopyName(DayName(DtocText(value, format), format), out);
}

int WriteMonthName(double value, const DateFormat& format, char out[14]) {
  return CopyName(MonthName(DtocText(value, format), format), out);
}

int Utf8ToOem(const char* text, int length, char* out, int capacity) {
  int n = 0;
  int i = 0;
  while (i < length && n < capacity) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t cp = b;
    int extra = 0;
    if (b >= 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if (b >= 0x80) {
      cp = 0xFFFD;  // a stray continuation byte
    }
    ++i;
    for (int k = 0; k < extra && i < length; ++k, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    out[n++] = OemOf(cp);
  }
  return n;
}

}  // namespace payquill::expr
