#include "engine/engine.h"

#include "engine/date_text.h"
#include "platform/locale.h"

namespace payquill {

Engine::Engine() : env_(&platform::Env::Default()) { Start(); }

void Engine::Start() {
  error = ErrorState{};
  files = FileSettings{};
  dates = DateSettings{};
  // Slots still open are dropped without a header update; callers close tables first.
  workAreas = WorkAreaState{};
  dates.languageType = LanguageTypeFromLangId(platform::UserDefaultLangId());
  dates.centuryBase = env_->Today().year / 100 * 100;
  ApplyDateFormat(dates, dates.languageType);
}

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void StartEngine() { TheEngine().Start(); }

}  // namespace payquill
