// The engine-wide state: one Engine object, reached through the engine's free functions
// (SetError, SetDateFormat, OpenDBF ...). Nothing else in the engine is global.
//
// Each concern keeps its state in its own struct here; the functions that own a concern
// live in their own files (error.h, date_text.h, dbf_file.h) and are the only code that
// changes it. Later concerns (work areas, locks, hook tables) add their structs the same way.
#pragma once

#include <cstdint>
#include <functional>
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
  std::uint8_t memoVersion = 0x83;           // version byte of new tables with memo fields
  std::uint8_t versionOverride[2] = {0, 0};  // extra accepted version bytes; 0 = none
  // The open mode OpenDBF uses; the work-area layer sets shared or exclusive around USE.
  platform::OpenOptions openMode{platform::Access::kReadWrite, platform::Share::kCompat,
                                 platform::Disposition::kOpenExisting};
};

class Engine {
 public:
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Start-up: clears the error state and sets every setting to its start-up value
  // (language, date format and century base from the system). Keeps the installed Env.
  void Start();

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
  platform::Env* env_;
};

// The one engine of the process, started on first use.
Engine& TheEngine();

// Runs the engine's start-up (Engine::Start) again.
void StartEngine();

}  // namespace payquill
