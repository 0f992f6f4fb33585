// Message routines of the component layer: numbered errors raised as EKestrelError and
// numbered warnings shown through a callback that the application points at its message box.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/kestrel_error.h"

namespace payquill {

// Replaces each "%s" of `pattern` by the next argument ("%%" gives "%"); a "%s" without an
// argument left is kept as it stands.
std::string FormatKsText(std::string_view pattern, std::initializer_list<std::string_view> args);

// Throws EKestrelError with string `number`, formatted with `args` when there are any.
[[noreturn]] void RaiseKsError(std::uint16_t number,
                               std::initializer_list<std::string_view> args = {});

// Shows string `number` (formatted) through the warning handler when WarningMode() is 2;
// does nothing otherwise.
void ShowKsWarning(std::uint16_t number, std::initializer_list<std::string_view> args = {});

// 2 (the start value): warnings are shown; any other value suppresses them. The table
// component sets 1 for a moment and restores it.
int WarningMode();
void SetWarningMode(int mode);

// The plain message box with an OK button. The application installs its Dialogs seam here;
// tests install a recorder. Without a handler warnings go to stderr.
using TKsWarningHandler = std::function<void(const std::string& text)>;
void SetKsWarningHandler(TKsWarningHandler handler);

}  // namespace payquill
