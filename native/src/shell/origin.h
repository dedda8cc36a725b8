#pragma once
// Which pages may use the bridge and where a page may navigate.
//
// Only our own origin (tolvek://localhost, and the development server in a
// development build) reaches the bridge; a navigation elsewhere goes to the
// default browser when its scheme is one a browser or mail client should
// handle, and nowhere otherwise.

#include <optional>
#include <string>
#include <string_view>

namespace tolvek::shell {

inline constexpr std::string_view kAppScheme = "tolvek";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "tolvek://localhost";

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port = -1;       // the scheme's default port when the URL gives none; -1 if it has none
  bool operator==(const Origin&) const = default;
};

// The origin of an absolute hierarchical URL; nullopt for anything else
// (relative, opaque such as "mailto:", user info, bad port).
std::optional<Origin> parse_origin(std::string_view url);

// The lower-case scheme of a URL, or empty when it has none.
std::string url_scheme(std::string_view url);

class OriginPolicy {
 public:
  // dev_url: the development server, admitted only when dev_build is set.
  OriginPolicy(bool dev_build, std::string_view dev_url);

  bool is_app_url(std::string_view url) const;

 private:
  std::optional<Origin> dev_origin_;
};

enum class NavigationDecision { Allow, OpenExternally, Block };

// For a navigation of a page (or a request for a new window) to `url`.
NavigationDecision decide_navigation(const OriginPolicy& policy, std::string_view url);

// Schemes handed to the default browser or mail client.
bool is_external_scheme(std::string_view scheme);

}  // namespace tolvek::shell
