/*
 * Looks up numbered texts with LoadKsText, fills in their arguments, and either throws the result
 * or passes it to the warning handler. The warning mode and the handler are held in
 * ComponentState(), so a change made through the setters here takes effect at the next warning.
 */
#include "table/ks_messages.h"

#include <iostream>
#include <utility>

#include "table/component_state.h"
#include "table/string_table.h"

namespace payquill {

// Makes one pass over the pattern and does not rescan inserted text, so a "%s" inside an argument
// stays as it is. "100%% of %s" with "5" gives "100% of 5".
std::string FormatKsText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (pattern[i + 1] == 's' && next != args.end()) {
        out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

void RaiseKsError(std::uint16_t number, std::initializer_list<std::string_view> args) {
  const std::string text = LoadKsText(number);
  // Without arguments the text skips formatting, so a "%%" in it would stay doubled.
  throw EKestrelError(args.size() == 0 ? text : FormatKsText(text, args));
}

void ShowKsWarning(std::uint16_t number, std::initializer_list<std::string_view> args) {
  if (WarningMode() != 2) return;
  const std::string text = LoadKsText(number);
  const std::string message = args.size() == 0 ? text : FormatKsText(text, args);
  if (const TKsWarningHandler& handler = ComponentState().warningHandler) {
    handler(message);
  } else {
    std::cerr << message << '\n';
  }
}

int WarningMode() { return ComponentState().warningMode; }
void SetWarningMode(int mode) { ComponentState().warningMode = mode; }
void SetKsWarningHandler(TKsWarningHandler handler) {
  ComponentState().warningHandler = std::move(handler);
}

}  // namespace payquill
