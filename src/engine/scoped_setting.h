// A scoped engine setting: one guard type for every switch of the engine (immediate error
// reporting, date format, century, accepted version bytes ...).
#pragma once

namespace payquill {

// Gives a setting `value` for the lifetime of the object and puts back the value it had
// before when the object goes, however the scope is left (return or exception). `get` and
// `set` are the setting's own routines, so a setter with side effects (the date format
// rewrites the short date format) has them both ways.
//
//   ScopedSetting century(CenturyOn, SetCenturyOn, true);
template <typename T>
class ScopedSetting {
 public:
  using Getter = T (*)();
  using Setter = void (*)(T);

  ScopedSetting(Getter get, Setter set, T value) : set_(set), previous_(get()) { set_(value); }
  ~ScopedSetting() { set_(previous_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  Setter set_;
  T previous_;
};

}  // namespace payquill
