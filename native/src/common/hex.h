#pragma once
#include <string>
#include <string_view>

namespace tolvek {
// The value of one hexadecimal digit (either case), or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal digit of a value from 0 to 15.
constexpr char hex_digit(unsigned value, bool upper_case = false) {
  return (upper_case ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}

// "%XX" escapes decoded into bytes; an escape that is cut or not
// hexadecimal stays as it is. With `plus_as_space`, "+" is a blank, as in a
// form-encoded query.
inline std::string percent_decode(std::string_view text, bool plus_as_space) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(plus_as_space && c == '+' ? ' ' : c);
  }
  return bytes;
}
}  // namespace tolvek
