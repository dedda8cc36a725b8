/*
 * Splits a URL into scheme, host and port, and decides from these where a navigation goes. Origins
 * are compared as parsed values, not as text, so letter case and an explicit default port make no
 * difference. The navigation decision first asks the policy, then looks at the scheme alone.
 */
#include "shell/origin.h"

#include <charconv>

#include "common/text.h"

namespace tolvek::shell {

namespace {

bool scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

}  // namespace

std::string url_scheme(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  // Each character before the first colon must fit a scheme, so the relative "a/b:c" has none: its
  // slash fails.
  for (size_t i = 0; i < colon; ++i)
    if (!scheme_char(url[i], i == 0)) return {};
  return lower(url.substr(0, colon));
}

std::optional<Origin> parse_origin(std::string_view url) {
  const std::string scheme = url_scheme(url);
  if (scheme.empty()) return std::nullopt;
  // The length of the lower-cased scheme is used as an offset into the original URL, so lower()
  // must keep the length; the 1 skips the colon.
  std::string_view rest = url.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  const size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  // A page that names a user before the host is never one of ours, and a
  // host check that ignored it could be fooled ("localhost@elsewhere").
  if (authority.find('@') != std::string_view::npos || authority.empty()) return std::nullopt;

  Origin origin;
  origin.scheme = scheme;
  std::string_view host = authority;
  std::string_view port_text;
  // A bracketed IPv6 host has colons of its own, so the port is sought only after the bracket:
  // "[::1]:8080" gives host "[::1]" and port 8080.
  if (host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    port_text = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port_text.empty() && port_text.front() != ':') return std::nullopt;
    if (!port_text.empty()) port_text.remove_prefix(1);
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port_text = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::nullopt;
  origin.host = lower(host);
  origin.port = default_port(scheme);
  if (!port_text.empty()) {
    int port = 0;
    auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The end pointer must reach the end of the text, which refuses "80a"; from_chars accepts a
    // minus sign for an int, hence the lower bound.
    if (ec != std::errc() || ptr != port_text.data() + port_text.size() || port < 0 || port > 65535)
      return std::nullopt;
    origin.port = port;
  }
  return origin;
}

OriginPolicy::OriginPolicy(bool dev_build, std::string_view dev_url) {
  if (dev_build) dev_origin_ = parse_origin(dev_url);
}

bool OriginPolicy::is_app_url(std::string_view url) const {
  const auto origin = parse_origin(url);
  if (!origin) return false;
  if (origin->scheme == kAppScheme && origin->host == kAppHost && origin->port == -1) return true;
  return dev_origin_ && *origin == *dev_origin_;
}

bool is_external_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

NavigationDecision decide_navigation(const OriginPolicy& policy, std::string_view url) {
  // Must come before the scheme test: a development server on http would otherwise be sent to the
  // browser.
  if (policy.is_app_url(url)) return NavigationDecision::Allow;
  // Empty frames that a page creates for itself stay in the page.
  if (url == "about:blank" || url == "about:srcdoc") return NavigationDecision::Allow;
  if (is_external_scheme(url_scheme(url))) return NavigationDecision::OpenExternally;
  return NavigationDecision::Block;
}

}  // namespace tolvek::shell
