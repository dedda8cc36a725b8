#include "common/utf8.h"

namespace tolvek {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The sequence that starts at `at`: how many bytes it takes, and whether they
// are one well-formed character or a maximal invalid subsequence.
struct Sequence {
  size_t length;
  bool valid;
};

Sequence sequence_at(std::string_view bytes, size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {1, true};
  // The length the lead byte announces, and the allowed range of the byte
  // after it: that range alone excludes overlong forms, surrogates and
  // values beyond U+10FFFF.
  size_t expected = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  size_t valid = 1;
  for (; valid < expected && at + valid < bytes.size(); ++valid) {
    const auto next = static_cast<unsigned char>(bytes[at + valid]);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
  }
  // The byte that broke a sequence is read again as a lead byte.
  return {valid, expected != 0 && valid == expected};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, i);
    if (sequence.valid) out.append(bytes.substr(i, sequence.length));
    else out.append(kReplacement);
    i += sequence.length;
  }
  return out;
}

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, i);
    if (!sequence.valid) {
      out.push_back(kReplacementCharacter);
    } else {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      char32_t cp = sequence.length == 1 ? lead : lead & (0x7F >> sequence.length);
      for (size_t k = 1; k < sequence.length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      out.push_back(cp);
    }
    i += sequence.length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace tolvek
