#pragma once
// What the login listener reads and writes on one connection: the request
// line of the browser's callback and the fixed HTTP answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tolvek::hub_auth {

inline constexpr uint16_t kLoopbackPortMin = 5170;
inline constexpr uint16_t kLoopbackPortMax = 5179;
// The request line must end within this many bytes.
inline constexpr size_t kRequestBufferSize = 8192;

// "%" and two hexadecimal digits give that byte, "+" a space; a "%" without
// two digits after it stays as it is. The bytes are then read as UTF-8,
// invalid sequences becoming U+FFFD.
std::string url_form_decode(std::string_view segment);

struct HubTokens {
  std::string access_token;
  std::string refresh_token;
  bool operator==(const HubTokens&) const = default;
};

// Why a request did not deliver tokens; logged, never answered.
enum class Refusal {
  NoTarget,    // the request line has no target
  NotGet,      // a method other than GET
  NotHubAuth,  // the path is not hub-auth/<nonce>/<access>/<refresh>
  WrongNonce,  // not the nonce of this login
  EmptyToken,  // a token decodes to nothing
};
std::string_view refusal_name(Refusal refusal);

// Reads the request line of the received bytes (any other line is ignored):
// "GET /hub-auth/<nonce>/<access>/<refresh>", leading slashes, a query and
// further segments ignored, the nonce compared in constant time.
std::variant<HubTokens, Refusal> parse_hub_request(std::string_view received, std::string_view nonce);

extern const std::string_view kSuccessPage;
extern const std::string_view kFailurePage;

// The whole answer, status line to page, written in one send.
std::string http_answer(bool success);

}  // namespace tolvek::hub_auth
