/*
 * Keeps the engine's last error and decides how it surfaces. SetError stores the code and message
 * in the shared ErrorState and may pass control to ReportError, which picks one way out: hook,
 * exception, or halt report and process exit. Snapshots carry an error past clean-up work by
 * copying the pair and recording it again through the same path.
 */
#include "engine/error.h"

#include <cstdio>
#include <utility>

#include "engine/kestrel_error.h"
#include "platform/process.h"

namespace payquill {
namespace {

ErrorState& State() { return TheEngine().error; }

void WriteHaltReportToStderr(std::string_view caption, std::string_view text, int code) {
  // Exit statuses keep only 8 bits, so the full code is written out as well.
  std::fprintf(stderr, "%.*s\n%.*s\nExit code: %d\n", static_cast<int>(caption.size()),
               caption.data(), static_cast<int>(text.size()), text.data(), code);
}

}  // namespace

std::uint16_t ErrorCode() { return State().code; }
void SetErrorCode(std::uint16_t code) { State().code = code; }
const std::string& ErrorMsg() { return State().message; }

void SetError(std::uint16_t code, std::string_view message) {
  ErrorState& s = State();
  s.code = code;
  s.lastCode = code;
  s.message.assign(message);
  if (s.reportImmediately) ReportError();
}

void ReportError() {
  Engine& engine = TheEngine();
  ErrorState& s = engine.error;
  s.lastCode = s.code;
  // Tested before the zero check, so a hook runs even when the code is 0. The message is not taken
  // first, so the hook can still read it.
  if (s.hook) {
    // Copy first: the hook may replace itself.
    auto hook = s.hook;
    hook();
    return;
  }
  if (s.code == 0) return;
  // Copied so that the exit code stays the reported one even if the reporter changes the error
  // state.
  const std::uint16_t code = s.code;
  std::string text = ErrorText(code);
  text += "\r\n";
  // Takes the message, so after the throw ErrorMsg() is empty while ErrorCode() still holds the
  // code.
  text += GetErrorMsg();
  if (s.raiseErrors) throw EKestrelError(text);
  if (engine.haltReporter) {
    engine.haltReporter(kHaltCaption, text, code);
  } else {
    WriteHaltReportToStderr(kHaltCaption, text, code);
  }
  // Open files are left as they are: the OS closes them when the process ends.
  platform::ExitProcess(code);
}

std::string GetErrorMsg() {
  ErrorState& s = State();
  std::string message = std::move(s.message);
  // A moved-from string has an unspecified value, so it is cleared explicitly.
  s.message.clear();
  s.lastCode = 0;
  return message;
}

bool ReportImmediately() { return State().reportImmediately; }
void SetReportImmediately(bool on) { State().reportImmediately = on; }
bool RaiseErrors() { return State().raiseErrors; }
void SetRaiseErrors(bool on) { State().raiseErrors = on; }
void SetErrorHook(std::function<void()> hook) { State().hook = std::move(hook); }
bool HasErrorHook() { return static_cast<bool>(State().hook); }
void SetHaltReporter(HaltReporter reporter) { TheEngine().haltReporter = std::move(reporter); }

ErrorSnapshot ErrorSnapshot::Take() { return {ErrorCode(), ErrorMsg()}; }

void ErrorSnapshot::Restore() const {
  ScopedReportImmediately quiet(false);
  Record();
}

void ErrorSnapshot::Record() const {
  // Code 0 bypasses SetError, which could otherwise call an installed hook with no error to
  // report.
  if (code == 0) {
    SetErrorCode(0);
  } else {
    SetError(code, message);
  }
}

}  // namespace payquill
