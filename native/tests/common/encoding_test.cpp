// The shared encodings: base64 both ways and UTF-8 decoding with the same
// replacement rule as the lossy conversion.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/utf8.h"

namespace tolvek {
namespace {

TEST(Base64, KnownVectorsBothWays) {
  // RFC 4648, section 10, and every character of the alphabet's end.
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    const std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(base64_encode(bytes), encoded);
    EXPECT_EQ(base64_decode(encoded).value(), plain) << encoded;
  }
}

TEST(Base64, DecodingRefusesAnythingButOneWholeText) {
  for (std::string_view text : {"Zm9v\n", "Zm9", "Zm9v Zm9v", "Zm9v=", "Z===", "Zm-v", "Zm9vYmFy="}) {
    const auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), "base64 invalide");
  }
}

TEST(Utf8, DecodingReplacesWhatTheLossyConversionReplaces) {
  const std::pair<std::string_view, std::u32string_view> cases[] = {
      {"Micro ÉCOLE", U"Micro ÉCOLE"},
      {"\xF0\x9F\x8E\xA4 \xE2\x82\xAC", U"\U0001F3A4 \u20AC"},
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
      // A cut sequence is one replacement, and the byte that cut it counts
      // again.
      {"\xE2\x82"
       "A",
       U"\uFFFDA"},
      {"\xE2\x82", U"\uFFFD"},
      // Overlong forms, surrogates and values above U+10FFFF.
      {"\xC0\xAF", U"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& [bytes, code_points] : cases) {
    EXPECT_EQ(decode_utf8(bytes), code_points);
    EXPECT_EQ(encode_utf8(decode_utf8(bytes)), lossy_utf8(bytes));
  }
}

}  // namespace
}  // namespace tolvek
