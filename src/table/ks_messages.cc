#include "table/ks_messages.h"

#include <iostream>
#include <utility>

#include "table/string_table.h"

namespace payquill {
namespace {

// The component layer's warning setting and message box seam (single UI thread).
int gWarningMode = 2;
TKsWarningHandler gWarningHandler;

}  // namespace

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
  throw EKestrelError(args.size() == 0 ? text : FormatKsText(text, args));
}

void ShowKsWarning(std::uint16_t number, std::initializer_list<std::string_view> args) {
  if (gWarningMode != 2) return;
  const std::string text = LoadKsText(number);
  const std::string message = args.size() == 0 ? text : FormatKsText(text, args);
  if (gWarningHandler) {
    gWarningHandler(message);
  } else {
    std::cerr << message << '\n';
  }
}

int WarningMode() { return gWarningMode; }
void SetWarningMode(int mode) { gWarningMode = mode; }
void SetKsWarningHandler(TKsWarningHandler handler) { gWarningHandler = std::move(handler); }

}  // namespace payquill
