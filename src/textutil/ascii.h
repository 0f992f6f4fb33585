// ASCII letter case and character classes, independent of the C library's locale. Table
// texts are code page 437 bytes: bytes above 127 are never letters here and never change
// case (a locale-aware toupper under a Latin-1 locale would turn the CP437 byte of "a" with
// two dots into another character).
#pragma once

#include <string>
#include <string_view>

namespace payquill {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);

// `s` without the blanks (' ') before and after it.
constexpr std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// `s` without the blanks and control characters (bytes 0 to 32) before and after it.
constexpr std::string_view TrimControls(std::string_view s) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && control(s.front())) s.remove_prefix(1);
  while (!s.empty() && control(s.back())) s.remove_suffix(1);
  return s;
}

// True when `a` and `b` have the same length and agree but for ASCII letter case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace payquill
