#include "engine/engine.h"

#include "engine/date_text.h"
#include "platform/locale.h"

namespace payquill {

Engine::Engine() : env_(&platform::Env::Default()) { Start(); }

Engine::~Engine() {
  // Tables still open are dropped without a header update, while the modules whose
  // routines release their parts (compiled keys, index files) still have their state.
  workAreas = WorkAreaState{};
  DropModules();
}

void Engine::DropModules() {
  for (std::size_t i = modules_.size(); i-- > 0;) modules_[i].reset();
}

void Engine::Start() {
  error = ErrorState{};
  files = FileSettings{};
  dates = DateSettings{};
  // Slots still open are dropped without a header update; callers close tables first.
  workAreas = WorkAreaState{};
  for (std::size_t i = modules_.size(); i-- > 0;) {
    if (modules_[i]) modules_[i]->Restart();
  }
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
