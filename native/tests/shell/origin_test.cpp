/*
 * Tables of URLs check how a page address is judged, in three steps. parse_origin reduces a URL to
 * scheme, host and port, or to nothing when it can't be read; OriginPolicy says whether a URL
 * belongs to the app; decide_navigation turns a URL into Allow, OpenExternally or Block. The flag
 * given to OriginPolicy picks a development build, where the dev server's origin is admitted too.
 */
#include "shell/origin.h"

#include <gtest/gtest.h>

namespace tolvek::shell {
namespace {

TEST(Origin, ParsesHostPortAndCase) {
  // Scheme and host come back in lower case, and path and query are dropped. The port is -1 when
  // none is written and the scheme has no known default, whereas https without a port gives 443.
  EXPECT_EQ(parse_origin("TOLVEK://LocalHost/index.html?view=overlay"), (Origin{"tolvek", "localhost", -1}));
  EXPECT_EQ(parse_origin("http://localhost:5174/"), (Origin{"http", "localhost", 5174}));
  EXPECT_EQ(parse_origin("https://a.example"), (Origin{"https", "a.example", 443}));
  EXPECT_EQ(parse_origin("http://[::1]:8080/x"), (Origin{"http", "[::1]", 8080}));
  for (const char* bad : {"", "index.html", "mailto:a@b.fr", "tolvek://localhost@evil.example/",
                          "http://localhost:99999/", "http://localhost:51x/", "http:///path"})
    EXPECT_FALSE(parse_origin(bad).has_value()) << bad;
}

struct OriginCase {
  const char* url;
  bool release;  // admitted by a release build
  bool dev;      // admitted by a development build
};

TEST(OriginPolicy, OnlyOurOriginAndTheDevServerInDevBuilds) {
  const OriginPolicy release(false, "http://localhost:5174/");
  const OriginPolicy dev(true, "http://localhost:5174/");
  // Several refused rows begin like an admitted one: localhost.evil.example, or port 51740 against
  // 5174. A comparison of text prefixes would admit them, so host and port must match whole.
  const OriginCase cases[] = {
      {"tolvek://localhost/index.html", true, true},
      {"tolvek://localhost/", true, true},
      {"tolvek://localhost", true, true},
      {"tolvek://localhost/history/abc?x=1#y", true, true},
      {"tolvek://localhost:80/", false, false},
      {"tolvek://localhost.evil.example/", false, false},
      {"tolvek://evil.example/", false, false},
      {"tolvek://localhost@evil.example/", false, false},
      {"http://localhost:5174/index.html", false, true},
      {"http://localhost:51740/", false, false},
      {"http://localhost/", false, false},
      {"https://localhost:5174/", false, false},
      {"https://app.velkaro.fr/", false, false},
      {"about:blank", false, false},
      {"file:///etc/passwd", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(release.is_app_url(c.url), c.release) << c.url;
    EXPECT_EQ(dev.is_app_url(c.url), c.dev) << c.url;
  }
}

TEST(Navigation, ForeignPagesGoToTheBrowserOnlyForBrowserSchemes) {
  const OriginPolicy policy(false, "http://localhost:5174/");
  // about:blank may load here although is_app_url refuses it, so the two functions answer
  // different questions.
  const std::pair<const char*, NavigationDecision> cases[] = {
      {"tolvek://localhost/documents", NavigationDecision::Allow},
      {"about:blank", NavigationDecision::Allow},
      {"https://velkaro.fr/telecharger", NavigationDecision::OpenExternally},
      {"HTTP://example.com/", NavigationDecision::OpenExternally},
      {"mailto:support@velkaro.fr", NavigationDecision::OpenExternally},
      {"tel:+33100000000", NavigationDecision::OpenExternally},
      {"http://localhost:5174/", NavigationDecision::OpenExternally},  // dev server, release build
      {"file:///home/user/notes.txt", NavigationDecision::Block},
      {"javascript:alert(1)", NavigationDecision::Block},
      {"data:text/html,<b>x</b>", NavigationDecision::Block},
      {"smb://server/share", NavigationDecision::Block},
      {"tolvek://other/", NavigationDecision::Block},
      {"", NavigationDecision::Block},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(decide_navigation(policy, url), expected) << url;
}

}  // namespace
}  // namespace tolvek::shell
