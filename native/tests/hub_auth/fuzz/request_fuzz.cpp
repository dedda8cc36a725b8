// Fuzzes what the login listener does with the bytes of one receive: the
// request-line parser and the path decoding. Built with clang's libFuzzer;
// ctest runs it for a bounded time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "common/utf8.h"
#include "hub_auth/request.h"

namespace {

using namespace tolvek;

void require(bool condition) {
  if (!condition) std::abort();
}

bool valid_utf8(const std::string& text) { return lossy_utf8(text) == text; }

const std::string kNonce = "00112233445566778899aabbccddeeff";

std::string percent_encoded(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string decoded = hub_auth::url_form_decode(input);
  require(valid_utf8(decoded));
  // Each input byte gives at most one replacement character.
  require(decoded.size() <= 3 * input.size());
  // Every byte sequence survives percent-encoding: text comes back as it was.
  const std::string text = lossy_utf8(input);
  require(hub_auth::url_form_decode(percent_encoded(text)) == text);

  // Raw, and inside a request line with the right nonce.
  for (const std::string& request :
       {std::string(input), "GET /hub-auth/" + kNonce + "/" + std::string(input) + " HTTP/1.1\r\n\r\n"}) {
    const auto parsed = hub_auth::parse_hub_request(request, kNonce);
    if (const auto* tokens = std::get_if<hub_auth::HubTokens>(&parsed)) {
      require(!tokens->access_token.empty() && !tokens->refresh_token.empty());
      require(valid_utf8(tokens->access_token) && valid_utf8(tokens->refresh_token));
      require(request.find(kNonce) != std::string::npos);
      // Only a GET request line delivers tokens.
      const size_t method = request.find_first_not_of(" \t\v\f\r");
      require(method != std::string::npos && request.compare(method, 3, "GET") == 0);
    }
  }
  return 0;
}
