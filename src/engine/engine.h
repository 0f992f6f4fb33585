// The engine-wide state: one Engine object, reached through the engine's free functions
// (SetError, SetDateFormat, OpenDBF ...). Nothing else in the engine is global.
//
// Each concern keeps its state in its own struct here; the functions that own a concern
// live in their own files (error.h, date_text.h, dbf_file.h) and are the only code that
// changes it. The modules above the engine (expressions, indexes, the component layer) keep
// their process-wide state in a module slot of this object (ModuleGlobals), so that Start()
// resets all of it and destruction ends it in one known order:
//   1. every work area is dropped (its tables, memo files and indexes; an index's compiled
//      key is released through the expression module, whose state still exists),
//   2. the module slots, from the highest layer down: component layer, index, expression.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/hooks.h"
#include "engine/work_area_state.h"
#include "platform/env.h"

namespace payquill {

// Shows the halt report. The engine ends the process with the error code after it returns.
// `caption` is "Program halted."; `text` is ErrorText(code), CR LF, and the message.
using HaltReporter = std::function<void(std::string_view caption, std::string_view text, int code)>;

struct ErrorState {
  std::uint16_t code = 0;      // ErrorCode; 0 = no error
  std::string message;         // ErrorMsg, in the OEM character set
  std::uint16_t lastCode = 0;  // copy of the code, cleared when the message is taken
  bool reportImmediately = true;
  bool raiseErrors = false;
  std::function<void()> hook;  // ErrorHook; empty = none
};

struct DateSettings {
  int dateType = 0;      // 0..8, order and separator of date text
  int languageType = 0;  // from the user's default language at start-up
  bool centuryOn = false;
  int centuryBase = 2000;  // first year of the century of the system date at start-up
  // The short date format and separator handed to the rest of the program (SetDateFormat).
  std::string shortDateFormat = "MM/dd/yy";
  char dateSeparator = '/';
};

struct FileSettings {
  bool autoFixRecCount = false;              // OpenDBF takes the record count from the file size
  bool flushEveryWrite = false;              // header update / flush after every record write
  bool readOnlyOpens = false;                // data, memo and index files open for reading only
  std::uint8_t memoVersion = 0x83;           // version byte of new tables with memo fields
  std::uint8_t versionOverride[2] = {0, 0};  // extra accepted version bytes; 0 = none
  // The open mode OpenDBF uses; the work-area layer sets shared or exclusive around USE.
  platform::OpenOptions openMode{platform::Access::kReadWrite, platform::Share::kCompat,
                                 platform::Disposition::kOpenExisting};
};

// The process-wide state of one module above the engine. The module defines the derived
// type and creates it on first use (ModuleGlobalsOf); Engine::Start() calls Restart().
class ModuleGlobals {
 public:
  virtual ~ModuleGlobals() = default;
  // Back to the module's start-up values. Bookkeeping of objects that still exist (the
  // expression module's list of live expressions) is kept.
  virtual void Restart() = 0;
};

// The module slots, in layer order; destroyed from the last to the first.
enum class ModuleSlot : std::size_t { kExpr, kIndex, kComponentLayer, kCount };

class Engine {
 public:
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Drops the work areas, then the module slots from the highest layer down.
  ~Engine();

  // Start-up: clears the error state and sets every setting to its start-up value
  // (language, date format and century base from the system), drops every work area and
  // restarts every module's state. Keeps the installed Env and the hook tables.
  void Start();

  // The state in slot `slot`, nullptr until its module first asked for it.
  ModuleGlobals* module(ModuleSlot slot) const {
    return modules_[static_cast<std::size_t>(slot)].get();
  }
  void SetModule(ModuleSlot slot, std::unique_ptr<ModuleGlobals> state) {
    modules_[static_cast<std::size_t>(slot)] = std::move(state);
  }

  platform::Env& env() const { return *env_; }
  // Installs the Env every file operation goes through; nullptr restores the real one.
  // REQUIRES: `env` outlives its use by the engine.
  void SetEnv(platform::Env* env) { env_ = env != nullptr ? env : &platform::Env::Default(); }

  ErrorState error;
  DateSettings dates;
  FileSettings files;
  // Installed by the program (a message box); empty = write to stderr. Kept by Start().
  HaltReporter haltReporter;
  // The optional modules' entry points (hooks.h). Filled by each module once; kept by Start().
  Hooks hooks;
  // The work-area slots and the settings of record access and locking (work_area_state.h).
  WorkAreaState workAreas;

 private:
  void DropModules();

  platform::Env* env_;
  std::array<std::unique_ptr<ModuleGlobals>, static_cast<std::size_t>(ModuleSlot::kCount)> modules_;
};

// The one engine of the process, started on first use.
Engine& TheEngine();

// Runs the engine's start-up (Engine::Start) again.
void StartEngine();

// The module state of type T in `slot`, created with T's default constructor on first use.
// REQUIRES: every caller names the same T for the same slot.
template <typename T>
T& ModuleGlobalsOf(ModuleSlot slot) {
  Engine& engine = TheEngine();
  ModuleGlobals* state = engine.module(slot);
  if (state == nullptr) {
    auto fresh = std::make_unique<T>();
    state = fresh.get();
    engine.SetModule(slot, std::move(fresh));
  }
  return static_cast<T&>(*state);
}

}  // namespace payquill
