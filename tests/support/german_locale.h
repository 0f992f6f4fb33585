// Switches the C library's locale to de_DE.UTF-8 for the lifetime of the object, as Qt does
// from the environment when a program starts on a German desktop: printf then writes
// "12,50" and strtod reads "12.5" as 12. scripts/deps generates the locale; where it is
// missing, active() is false and the test skips.
#pragma once

#include <clocale>
#include <string>

namespace payquill::testing {

class GermanLocale {
 public:
  GermanLocale() {
    const char* now = std::setlocale(LC_ALL, nullptr);
    saved_ = now != nullptr ? now : "C";
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;

  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

}  // namespace payquill::testing

#define PAYQUILL_REQUIRE_GERMAN_LOCALE(locale) \
  if (!(locale).active())                      \
  GTEST_SKIP() << "de_DE.UTF-8 is not generated here (scripts/deps generates it)"
