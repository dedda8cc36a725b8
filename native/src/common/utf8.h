#pragma once
#include <string>
#include <string_view>

namespace tolvek {
// The bytes as UTF-8 text: each maximal invalid subsequence (an overlong
// form, a surrogate, a code point above U+10FFFF, a cut sequence or a stray
// byte) becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The code points of the bytes read as UTF-8, invalid subsequences replaced
// as lossy_utf8 does.
std::u32string decode_utf8(std::string_view bytes);
// Code points as UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
std::string encode_utf8(std::u32string_view code_points);
}  // namespace tolvek
