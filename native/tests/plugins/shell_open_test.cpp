// The shell-open plugin: which addresses may leave the application.

#include "plugins/shell_open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_url_opener.h"

namespace tolvek::plugins {
namespace {

using shell::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The opener is shared with the plugin, so a test can read what was handed over and switch
// failures on after installation.
struct ShellOpenPlugin : ::testing::Test {
  fake::FakeApp app;
  std::shared_ptr<fake::FakeUrlOpener> opener = std::make_shared<fake::FakeUrlOpener>();
  shell::PluginRegistry registry;

  void SetUp() override { ASSERT_TRUE(install_shell_open_plugin(registry, opener)); }

  // Runs the handler directly and dereferences the lookup unchecked, relying on SetUp having
  // installed the plugin.
  Result<Json> open(const Json& args) {
    const shell::Caller caller{"main", "tolvek://localhost/index.html"};
    return (*registry.find("shell", "open"))(shell::PluginCall{"open", args, caller, app});
  }
};

TEST_F(ShellOpenPlugin, WebMailAndTelephoneAddressesGoToTheDefaultApplicationUnchanged) {
  // The percent-encoded address must not be decoded on the way. The upper-case one shows that the
  // scheme is compared without regard to case, while the address passed on keeps its own.
  const char* accepted[] = {
      "https://hub.velkaro.fr/login?callback=http%3A%2F%2F127.0.0.1%3A5170%2Fcb&scope=tolvek",
      "http://localhost:5173/",
      "HTTPS://EXAMPLE.ORG/A",
      "mailto:support@velkaro.fr?subject=Tolvek",
      "tel:+33123456789",
  };
  for (const char* address : accepted) {
    // The opener adds to its list, so it is emptied for the exact comparison below to see this
    // address alone.
    opener->opened.clear();
    auto answer = open(Json{{"path", address}});
    ASSERT_TRUE(answer.ok()) << address << ": " << answer.error();
    EXPECT_TRUE(answer->is_null());
    EXPECT_THAT(opener->opened, ElementsAre(address));
  }
}

TEST_F(ShellOpenPlugin, EveryOtherSchemeIsRefusedWithoutReachingTheDesktop) {
  struct Case {
    const char* address;
    const char* error;
  };
  // The scheme is checked against a short list of accepted ones, so unknown schemes fail like the
  // familiar ones. A plain path, an option such as --help and an empty text contain no colon,
  // hence no scheme, and get their own message.
  const Case refused[] = {
      {"javascript:alert(1)", "le schéma « javascript » n'est pas autorisé"},
      {"file:///etc/passwd", "le schéma « file » n'est pas autorisé"},
      {"data:text/html,<script>alert(1)</script>", "le schéma « data » n'est pas autorisé"},
      {"ms-settings:privacy-microphone", "le schéma « ms-settings » n'est pas autorisé"},
      {"x-apple.systempreferences:com.apple.preference.security", "« x-apple.systempreferences »"},
      {"tolvek://localhost/index.html", "le schéma « tolvek » n'est pas autorisé"},
      {"smb://server/share", "« smb »"},
      {"/usr/bin/xterm", "l'adresse n'a pas de schéma"},
      {"--help", "l'adresse n'a pas de schéma"},
      {"", "l'adresse n'a pas de schéma"},
  };
  for (const auto& [address, error] : refused) {
    auto answer = open(Json{{"path", address}});
    ASSERT_FALSE(answer.ok()) << address;
    // Each refusal has the same opening followed by its own reason; both parts are checked.
    EXPECT_THAT(answer.error(), HasSubstr("Ouverture refusée")) << address;
    EXPECT_THAT(answer.error(), HasSubstr(error)) << address;
  }
  EXPECT_THAT(opener->opened, IsEmpty());
}

TEST_F(ShellOpenPlugin, ChoosingTheProgramIsRefusedAndAbsentOrNullIsNot) {
  // The address would be accepted by itself, so the refusal comes from the with argument. A null
  // there counts as absent, as the last call shows.
  auto chosen = open(Json{{"path", "https://example.org/"}, {"with", "/bin/sh"}});
  ASSERT_FALSE(chosen.ok());
  EXPECT_THAT(chosen.error(), HasSubstr("le choix de l'application n'est pas pris en charge"));
  EXPECT_THAT(opener->opened, IsEmpty());
  EXPECT_TRUE(open(Json{{"path", "https://example.org/"}, {"with", nullptr}}).ok());
}

TEST_F(ShellOpenPlugin, ArgumentFaultsAndDesktopFailuresReachThePage) {
  auto absent = open(Json::object());
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error(), "argument path absent");
  auto wrong = open(Json{{"path", 3}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_THAT(wrong.error(), HasSubstr("argument path invalide"));

  // The address passes the checks this time and the opener fails, so the page gets an error rather
  // than a null answer.
  opener->fail = true;
  auto failed = open(Json{{"path", "https://example.org/"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_THAT(failed.error(), HasSubstr("Impossible d'ouvrir l'adresse"));
}

}  // namespace
}  // namespace tolvek::plugins
