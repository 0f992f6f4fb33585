// Date text from outside (CTOD arguments, field buffers) in every format: the conversions
// must not crash and must agree with each other.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/date_text.h"

using namespace payquill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int type = 0; type <= 8; ++type) {
    for (bool century : {false, true}) {
      const DateFormat format{type, century, 2000};
      const std::int32_t n = DateTextToDayNumber(text, format);
      if (n != 0 && n <= kLastDayNumber) {
        // A valid date up to 9999-12-31 survives the round trip through text and the stored
        // form. (Five-digit years are valid dates too, but their text is clamped.)
        const std::string shown = DayNumberToDateText(n, DateFormat{type, true, 2000});
        if (DateTextToDayNumber(shown, DateFormat{type, true, 2000}) != n) __builtin_trap();
        if (StoredDateToDayNumber(DayNumberToStoredDate(n)) != n) __builtin_trap();
      }
      const std::string stored = DateTextToStoredDate(text, format);
      if (stored.size() != 8) __builtin_trap();
      StoredDateToDayNumber(text);
      StoredDateToDateText(text, format);
    }
  }
  return 0;
}
