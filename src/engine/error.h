// The engine's error state, recorder and reporter.
//
// Engine operations do not throw: an operation that starts a new piece of work sets the
// code to 0 (SetErrorCode(0)), records a failure with SetError(code, message) and returns;
// callers test ErrorCode(). Messages end with the failing routine's tag in square brackets.
// While ReportImmediately() is on (the start-up value) SetError reports at once: the
// error hook if one is set, else EKestrelError when RaiseErrors() is on, else the halt
// report ("Program halted.") followed by the end of the process with the code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/scoped_setting.h"

namespace payquill {

std::uint16_t ErrorCode();
// Sets the code alone; callers use it to reset the code to 0 before new work.
void SetErrorCode(std::uint16_t code);
const std::string& ErrorMsg();

// Records code and message (replacing any earlier pair) and, when ReportImmediately() is
// on, calls ReportError(). Returns normally unless the report raises or ends the process.
void SetError(std::uint16_t code, std::string_view message);

// Reports the recorded error: calls the error hook when one is set and does nothing else;
// otherwise, when ErrorCode() is not 0, builds ErrorText(ErrorCode()) + "\r\n" +
// GetErrorMsg() and raises EKestrelError with it (RaiseErrors on) or shows it through the
// halt reporter and ends the process with ErrorCode() as exit code.
void ReportError();

// Takes the message: returns ErrorMsg() in the window character set and clears it and the
// copy of the code. A second call returns "". (Engine messages are built from file names
// and texts already in the window character set, so the conversion is the identity.)
std::string GetErrorMsg();

// "Error # <code> (<text>)"; "" for code 0; unknown codes read "Undefined error".
std::string ErrorText(std::uint16_t code);
// The <text> of ErrorText alone ("File access denied"), for messages that name the failure
// in a sentence of their own.
std::string_view ErrorDescription(std::uint16_t code);

bool ReportImmediately();
void SetReportImmediately(bool on);
bool RaiseErrors();
void SetRaiseErrors(bool on);
// Installs the error hook; an empty function removes it.
void SetErrorHook(std::function<void()> hook);
bool HasErrorHook();

// Installs how the halt report is shown (the program installs a message box); an empty
// function restores the default, which writes caption, text and the full exit code to
// stderr. The engine ends the process after the reporter returns.
void SetHaltReporter(HaltReporter reporter);

// The caption of the halt report.
inline constexpr std::string_view kHaltCaption = "Program halted.";

// Immediate reporting switched for a scope (ScopedSetting over ReportImmediately); for
// callers that handle an operation's failure themselves.
class ScopedReportImmediately : public ScopedSetting<bool> {
 public:
  explicit ScopedReportImmediately(bool on)
      : ScopedSetting(ReportImmediately, SetReportImmediately, on) {}
};

// The recorded error as a value: taken before clean-up work that may record errors of its
// own or clear the code, and recorded again afterwards, so that the caller hears of the
// failure that stopped the operation and not of the clean-up.
struct ErrorSnapshot {
  std::uint16_t code = 0;
  std::string message;

  // The code and message recorded now (the message is not taken).
  static ErrorSnapshot Take();
  explicit operator bool() const { return code != 0; }
  // Records the pair again for an error that was already reported when it happened:
  // nothing is reported now. Code 0 clears the code.
  void Restore() const;
  // Records the pair with SetError, reporting it as the engine's setting says. Code 0
  // clears the code and reports nothing.
  void Record() const;
};

}  // namespace payquill
