#pragma once
#include <string>
#include <string_view>

namespace tolvek {
// ASCII letters in lower case, every other byte as it is: for names that
// protocols compare without case (URL schemes and hosts, log levels, file
// extensions), whatever the process locale.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}
}  // namespace tolvek
