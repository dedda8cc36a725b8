#pragma once
// Standard base64 (RFC 4648, with padding): the web side's WAV chunks, the
// script hashes of the content security policy and the minisign files of the
// updater.

#include <sodium.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvek {

// Not libsodium's encoder: its constant-time table lookups make it eight
// times slower, which the audio emitter (a WAV chunk every quarter second)
// cannot afford, and nothing encoded here is a secret.
inline std::string base64_encode(std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* at = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *at++ = kAlphabet[(v >> 18) & 63];
    *at++ = kAlphabet[(v >> 12) & 63];
    *at++ = kAlphabet[(v >> 6) & 63];
    *at++ = kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest != 0) {  // the padding is already in place
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    *at++ = kAlphabet[(v >> 18) & 63];
    *at++ = kAlphabet[(v >> 12) & 63];
    if (rest == 2) *at = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// By libsodium. The whole text must decode: no white space, no trailing
// characters.
inline Result<std::string> base64_decode(std::string_view text) {
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return make_error("base64 invalide");
  bytes.resize(length);
  return bytes;
}

}  // namespace tolvek
