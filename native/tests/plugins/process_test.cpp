// The process plugin and what a page can reach of it through the bridge's
// permission table.

#include "plugins/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/permissions.h"
#include "platform/fake/bridge_call.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/fake/fake_url_opener.h"
#include "plugins/global_shortcut.h"
#include "plugins/shell_open.h"

namespace tolvek::plugins {
namespace {

using shell::Json;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The bridge as the shell builds it: our origin, the application's real
// permission table, and these plugins.
struct PageBridge : ::testing::Test {
  // The router is declared last because it is built from the app and the plugins, and members are
  // initialised in declaration order. Its permission callback captures this and reads the table at
  // each call.
  fake::FakeApp app;
  fake::FakeHotkeyBoard board;
  std::vector<std::string> restarted;
  shell::PluginRegistry plugins;
  std::vector<config::PermissionEntry> table = config::permission_table();
  shell::BridgeRouter router{shell::OriginPolicy(false, ""),
                             [this](std::string_view name, std::string_view label) {
                               // A command missing from the table is refused for every window. A
                               // listed one passes as soon as one of its window patterns matches
                               // the caller's label.
                               const auto* entry = config::find_permission(table, name);
                               if (entry == nullptr) return false;
                               for (const auto& pattern : entry->windows)
                                 if (config::window_pattern_matches(pattern, label)) return true;
                               return false;
                             },
                             nullptr, app, plugins};

  void SetUp() override {
    ASSERT_TRUE(install_global_shortcut_plugin(plugins, fake::fake_hotkeys_factory(board)));
    ASSERT_TRUE(install_shell_open_plugin(plugins, std::make_shared<fake::FakeUrlOpener>()));
    // The callback replaces the default restart, which would set the app's exit code. It records
    // the request instead, so several restarts can be counted in one test.
    ASSERT_TRUE(install_process_plugin(plugins, [this](shell::App& target) {
      EXPECT_EQ(&target, &app);
      restarted.push_back("restart");
    }));
  }

  // Takes the page's form of the name, plugin:name|command, so that a call crosses the permission
  // check before it reaches a plugin.
  Result<Json> call(const std::string& name, const Json& args, std::string_view label) {
    return fake::answer_now(router, Json{{"name", name}, {"args", args}},
                            shell::Caller{label, "tolvek://localhost/index.html"});
  }
};

TEST_F(PageBridge, RestartIsReachableFromEveryWindowAndExitFromNone) {
  for (const char* label : {"main", "overlay", "ambient-widget"}) {
    auto exit = call("plugin:process|exit", Json{{"code", 0}}, label);
    // The wording shows that the permission check refused the call, not the plugin, and the unset
    // exit code confirms that nothing was run.
    ASSERT_FALSE(exit.ok()) << label;
    EXPECT_THAT(exit.error(), HasSubstr("refusée pour la fenêtre")) << label;
    EXPECT_FALSE(app.exit_code.has_value()) << label;

    auto restart = call("plugin:process|restart", Json::object(), label);
    ASSERT_TRUE(restart.ok()) << label << ": " << restart.error();
  }
  // One restart per label; the refused exit calls add none.
  EXPECT_EQ(restarted.size(), 3u);
}

TEST_F(PageBridge, OnlyThePermittedCommandsOfThesePluginsPass) {
  struct Case {
    const char* name;
    Json args;
    bool reaches_plugin;
  };
  // The last column also stands for success: is_registered answers false for F5, but that is still
  // a successful answer. The open row ends in the fake opener.
  const Case cases[] = {
      {"plugin:process|exit", Json::object(), false},
      {"plugin:process|relaunch", Json::object(), false},
      {"plugin:shell|execute", Json{{"program", "sh"}}, false},
      {"plugin:shell|spawn", Json{{"program", "sh"}}, false},
      {"plugin:shell|open", Json{{"path", "https://velkaro.fr/"}}, true},
      {"plugin:global-shortcut|unregister_all", Json::object(), false},
      {"plugin:global-shortcut|is_registered", Json{{"shortcut", "F5"}}, true},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args, "overlay");
    EXPECT_EQ(answer.ok(), c.reaches_plugin) << c.name << ": " << (answer.ok() ? "" : answer.error());
  }
  EXPECT_THAT(restarted, IsEmpty());
}

TEST(ProcessPlugin, TheDefaultRestartEndsTheLoopAndIsRememberedForTheStartUp) {
  fake::FakeApp app;
  shell::PluginRegistry plugins;
  ASSERT_TRUE(install_process_plugin(plugins));
  // No handler is registered for exit at all, so the command would be missing even if the
  // permission table let it through.
  EXPECT_EQ(plugins.find("process", "exit"), nullptr);
  // restart_requested() takes no object, so its flag is shared by the whole process. It has to be
  // read before the restart below, which sets it.
  EXPECT_FALSE(restart_requested());
  const shell::Caller caller{"main", "tolvek://localhost/index.html"};
  ASSERT_TRUE((*plugins.find("process", "restart"))(shell::PluginCall{"restart", Json::object(), caller, app}));
  // The default restart ends the app with code 0, as an ordinary exit would; only the flag tells
  // the two apart.
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_TRUE(restart_requested());
}

}  // namespace
}  // namespace tolvek::plugins
