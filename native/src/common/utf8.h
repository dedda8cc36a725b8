#pragma once
#include <string>
#include <string_view>

namespace tolvek {
// The bytes as UTF-8 text: each maximal invalid subsequence (an overlong
// form, a surrogate, a code point above U+10FFFF, a cut sequence or a stray
// byte) becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
}  // namespace tolvek
