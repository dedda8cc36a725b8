/*
 * Turns the first line of a received request into two tokens or a Refusal, and builds the HTTP
 * answer. parse_hub_request reads the bytes as UTF-8, splits the line on whitespace and its target
 * on slashes, checks method, prefix and nonce in that order, and decodes the tokens last. Nothing
 * is kept between calls, and the returned tokens own their strings.
 */
#include "hub_auth/request.h"

#include <sodium.h>

#include <vector>

#include <fmt/format.h>

#include "common/hex.h"
#include "common/utf8.h"

namespace tolvek::hub_auth {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A run of whitespace counts as one separator, so no field is empty. The fields are views into
// `line` and must not outlive its storage.
std::vector<std::string_view> split_whitespace(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Unlike split_whitespace, keeps empty segments: "a//b" gives "a", "" and "b". An empty first
// token therefore keeps its place and ends as EmptyToken, instead of the second token moving into
// it.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  for (;;) {
    const size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

// sodium_memcmp reads the same number of bytes from both sides, so the sizes must match first. An
// empty expected nonce matches nothing, not even an empty segment.
bool same_secret(std::string_view given, std::string_view expected) {
  // The length of the nonce is no secret; its bytes are.
  return given.size() == expected.size() && !expected.empty() &&
         sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

const std::string_view kSuccessPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Velkaro Tolvek</title></head>"
    "<body style=\"font-family:system-ui;text-align:center;padding:3rem\"><h2>Connexion réussie</h2>"
    "<p>Vous pouvez fermer cet onglet et revenir à Velkaro Tolvek.</p></body></html>";
const std::string_view kFailurePage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Velkaro Tolvek</title></head>"
    "<body style=\"font-family:system-ui;text-align:center;padding:3rem\"><h2>Échec de la connexion</h2>"
    "<p>Aucun jeton reçu. Réessayez depuis l'application.</p></body></html>";

std::string url_form_decode(std::string_view segment) {
  return lossy_utf8(percent_decode(segment, /*plus_as_space=*/true));
}

std::string_view refusal_name(Refusal refusal) {
  switch (refusal) {
    case Refusal::NoTarget: return "no-target";
    case Refusal::NotGet: return "not-get";
    case Refusal::NotHubAuth: return "not-hub-auth";
    case Refusal::WrongNonce: return "wrong-nonce";
    case Refusal::EmptyToken: return "empty-token";
  }
  return "unknown";
}

std::variant<HubTokens, Refusal> parse_hub_request(std::string_view received, std::string_view nonce) {
  // The line, fields and segments below are views into this string, so it has to live until the
  // tokens are decoded.
  const std::string text = lossy_utf8(received);
  // Without a line feed, find gives npos and the whole text is taken as the line.
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  const auto fields = split_whitespace(line);
  if (fields.size() < 2) return Refusal::NoTarget;
  // Every way the callback page reaches the listener is a GET; anything else
  // is not a browser following the callback.
  if (fields[0] != "GET") return Refusal::NotGet;

  std::string_view path = fields[1].substr(0, fields[1].find('?'));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const auto segments = split_path(path);
  if (segments.size() < 4 || segments[0] != "hub-auth") return Refusal::NotHubAuth;
  if (!same_secret(segments[1], nonce)) return Refusal::WrongNonce;

  // Decoding after the split keeps "%2F" inside its token as a slash; decoded earlier, it would
  // start a new segment.
  HubTokens tokens{url_form_decode(segments[2]), url_form_decode(segments[3])};
  if (tokens.access_token.empty() || tokens.refresh_token.empty()) return Refusal::EmptyToken;
  return tokens;
}

std::string http_answer(bool success) {
  const std::string_view page = success ? kSuccessPage : kFailurePage;
  // Content-Length counts bytes, as page.size() does: the "é" of the success page counts as two.
  return fmt::format(
      "HTTP/1.1 {}\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: {}\r\n"
      "Connection: close\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Private-Network: true\r\n"
      "\r\n"
      "{}",
      success ? "200 OK" : "404 Not Found", page.size(), page);
}

}  // namespace tolvek::hub_auth
