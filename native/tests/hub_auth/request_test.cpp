/*
 * Checks how a login callback is read from text and how it is answered, without sockets or
 * threads. Tables of cases pair an input with the exact result: first the decoding of one path
 * segment, then the whole request, which gives either two decoded tokens or the reason for the
 * refusal. The last test compares both answers byte for byte. The cases share one nonce, and the
 * cases with wrong nonces are small changes of it.
 */
#include "hub_auth/request.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace tolvek::hub_auth {
namespace {

// Has letters as well as digits, so that its upper-case form is a different string.
const std::string kNonce = "0123456789abcdef0123456789abcdef";

TEST(UrlFormDecode, DecodesEscapesAndKeepsBrokenOnes) {
  struct Case {
    std::string segment;
    std::string decoded;
  };
  // A broken escape is kept as text and reading goes on right after its percent sign: in "%%41"
  // the first % stays and %41 becomes "A". A byte that isn't valid UTF-8, such as %ff or a cut
  // %c3, becomes the three bytes of U+FFFD. "%2b" gives a real plus, not a space.
  const Case cases[] = {
      {"a%2Fb", "a/b"},
      {"r+s", "r s"},
      {"%zz", "%zz"},
      {"abc%4", "abc%4"},
      {"%", "%"},
      {"%%41", "%A"},
      {"%4g", "%4g"},
      {"%c3%a9", "é"},
      {"%C3%A9", "é"},
      {"%ff", "\xEF\xBF\xBD"},
      {"a%c3", "a\xEF\xBF\xBD"},
      {"%2b", "+"},
      {"", ""},
      {"eyJhbGciOi.J9x_-", "eyJhbGciOi.J9x_-"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_form_decode(c.segment), c.decoded) << c.segment;
}

struct ParseCase {
  std::string request;
  std::variant<HubTokens, Refusal> expected;
};

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:5170\r\n\r\n"; }

TEST(ParseHubRequest, AcceptsOnlyTheCallbackOfThisNonce) {
  const std::string n = kNonce;
  // The order of the checks shows in the reasons. "/hub-auth/a/r" has too few segments and is
  // NotHubAuth before any nonce is compared, while "/hub-auth//a/r" has an empty segment in the
  // nonce's place and is WrongNonce. The query is cut before the tokens are judged, so "/a/?r" has
  // an empty refresh token.
  const ParseCase cases[] = {
      {get("/hub-auth/" + n + "/a%2Fb/r+s"), HubTokens{"a/b", "r s"}},
      {get("//hub-auth/" + n + "/a/r?x=1"), HubTokens{"a", "r"}},
      {get("/hub-auth/" + n + "/a/r/more/segments"), HubTokens{"a", "r"}},
      {get("/hub-auth/" + n + "/%zz/%4"), HubTokens{"%zz", "%4"}},
      {get("/hub-auth/" + n + "/\xff/r"), HubTokens{"\xEF\xBF\xBD", "r"}},
      {"GET\t/hub-auth/" + n + "/a/r\nHost: x\n\n", HubTokens{"a", "r"}},
      {"GET /hub-auth/" + n + "/a/r", HubTokens{"a", "r"}},
      // Wrong form of the path.
      {get("/hub-auth/" + n + "/a"), Refusal::NotHubAuth},
      {get("/hub-auth/a/r"), Refusal::NotHubAuth},
      {get("/hub-authx/" + n + "/a/r"), Refusal::NotHubAuth},
      {get("/HUB-AUTH/" + n + "/a/r"), Refusal::NotHubAuth},
      {get("/x/hub-auth/" + n + "/a/r"), Refusal::NotHubAuth},
      {get("/?/hub-auth/" + n + "/a/r"), Refusal::NotHubAuth},
      // Empty tokens, also after decoding.
      {get("/hub-auth/" + n + "//r"), Refusal::EmptyToken},
      {get("/hub-auth/" + n + "/a/"), Refusal::EmptyToken},
      {get("/hub-auth/" + n + "/a/?r"), Refusal::EmptyToken},
      // Another nonce: missing, cut, changed in one digit, other case, or
      // encoded (the nonce is compared as sent).
      {get("/hub-auth//a/r"), Refusal::WrongNonce},
      {get("/hub-auth/" + n.substr(0, 31) + "/a/r"), Refusal::WrongNonce},
      {get("/hub-auth/" + n + "0/a/r"), Refusal::WrongNonce},
      {get("/hub-auth/0123456789abcdef0123456789abcdee/a/r"), Refusal::WrongNonce},
      {get("/hub-auth/0123456789ABCDEF0123456789ABCDEF/a/r"), Refusal::WrongNonce},
      {get("/hub-auth/%30123456789abcdef0123456789abcdef/a/r"), Refusal::WrongNonce},
      // Not a GET request line.
      {"POST /hub-auth/" + n + "/a/r HTTP/1.1\r\n\r\n", Refusal::NotGet},
      {"OPTIONS /hub-auth/" + n + "/a/r HTTP/1.1\r\n\r\n", Refusal::NotGet},
      {"get /hub-auth/" + n + "/a/r HTTP/1.1\r\n\r\n", Refusal::NotGet},
      {"GET\r\n\r\n", Refusal::NoTarget},
      {"/hub-auth/" + n + "/a/r", Refusal::NoTarget},
      {"", Refusal::NoTarget},
      // Only the first line counts.
      {"\r\nGET /hub-auth/" + n + "/a/r HTTP/1.1\r\n", Refusal::NoTarget},
      {get("/") + get("/hub-auth/" + n + "/a/r"), Refusal::NotHubAuth},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hub_request(c.request, kNonce), c.expected) << c.request;
}

TEST(HttpAnswer, IsTheExactStatusHeadersAndPage) {
  // Sizes are in bytes, as Content-Length needs: "é" counts as two in UTF-8. A change to a page's
  // text must change these numbers and those below.
  EXPECT_EQ(kSuccessPage.size(), 269u);
  EXPECT_EQ(kFailurePage.size(), 265u);
  const std::string headers =
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: {}\r\n"
      "Connection: close\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Private-Network: true\r\n\r\n";
  auto with_length = [&](size_t length) {
    std::string h = headers;
    h.replace(h.find("{}"), 2, std::to_string(length));
    return h;
  };
  EXPECT_EQ(http_answer(true), "HTTP/1.1 200 OK\r\n" + with_length(269) + std::string(kSuccessPage));
  EXPECT_EQ(http_answer(false), "HTTP/1.1 404 Not Found\r\n" + with_length(265) + std::string(kFailurePage));
  EXPECT_NE(kSuccessPage.find("<h2>Connexion réussie</h2>"), std::string_view::npos);
  EXPECT_NE(kFailurePage.find("<h2>Échec de la connexion</h2>"), std::string_view::npos);
}

}  // namespace
}  // namespace tolvek::hub_auth
