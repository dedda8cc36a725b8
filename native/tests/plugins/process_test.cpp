// The process plugin and what a page can reach of it through the bridge's
// permission table; the restart itself, in a probe process.

#include "plugins/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "config/permissions.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/fake/fake_url_opener.h"
#include "platform/process_restart.h"
#include "plugin_test_support.h"
#include "plugins/global_shortcut.h"
#include "plugins/shell_open.h"

namespace tolvek::plugins {
namespace {

using shell::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The bridge as the shell builds it: our origin, the application's real
// permission table, and these plugins.
struct PageBridge : ::testing::Test {
  fake::FakeApp app;
  fake::FakeHotkeyBoard board;
  std::vector<std::string> restarted;
  shell::PluginRegistry plugins;
  std::vector<config::PermissionEntry> table = config::permission_table();
  shell::BridgeRouter router{shell::OriginPolicy(false, ""),
                             [this](std::string_view name, std::string_view label) {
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
    ASSERT_TRUE(install_process_plugin(plugins, [this](shell::App& target) {
      EXPECT_EQ(&target, &app);
      restarted.push_back("restart");
    }));
  }

  Result<Json> call(const std::string& name, const Json& args, std::string_view label) {
    return router.handle_message(Json{{"name", name}, {"args", args}},
                                 shell::Caller{label, "tolvek://localhost/index.html"});
  }
};

TEST_F(PageBridge, RestartIsReachableFromEveryWindowAndExitFromNone) {
  for (const char* label : {"main", "overlay", "ambient-widget"}) {
    auto exit = call("plugin:process|exit", Json{{"code", 0}}, label);
    ASSERT_FALSE(exit.ok()) << label;
    EXPECT_THAT(exit.error(), HasSubstr("refusée pour la fenêtre")) << label;
    EXPECT_FALSE(app.exit_code.has_value()) << label;

    auto restart = call("plugin:process|restart", Json::object(), label);
    ASSERT_TRUE(restart.ok()) << label << ": " << restart.error();
  }
  EXPECT_EQ(restarted.size(), 3u);
}

TEST_F(PageBridge, OnlyThePermittedCommandsOfThesePluginsPass) {
  struct Case {
    const char* name;
    Json args;
    bool reaches_plugin;
  };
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
  EXPECT_EQ(plugins.find("process", "exit"), nullptr);
  EXPECT_FALSE(restart_requested());
  const shell::Caller caller{"main", "tolvek://localhost/index.html"};
  ASSERT_TRUE((*plugins.find("process", "restart"))(shell::PluginCall{"restart", Json::object(), caller, app}));
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_TRUE(restart_requested());
}

TEST(ProcessRestart, ArgumentsAreReadBackWithEmptyOnesKept) {
  using platform::restart_detail::split_command_line;
  const std::string block("velkaro-tolvek\0--flag\0\0with space\0", 34);
  EXPECT_THAT(split_command_line(block), ElementsAre("velkaro-tolvek", "--flag", "", "with space"));
  EXPECT_THAT(split_command_line(std::string("one", 3)), ElementsAre("one"));
  EXPECT_THAT(split_command_line(""), IsEmpty());
}

TEST(ProcessRestart, AReplacedExecutableStartsTheNewFileAtItsPath) {
  using platform::restart_detail::executable_to_start;
  const auto present = [](const std::string&) { return true; };
  const auto absent = [](const std::string&) { return false; };
  EXPECT_EQ(executable_to_start("/opt/tolvek/velkaro-tolvek (deleted)", present), "/opt/tolvek/velkaro-tolvek");
  EXPECT_EQ(executable_to_start("/opt/tolvek/velkaro-tolvek (deleted)", absent), "");
  EXPECT_EQ(executable_to_start("/opt/tolvek/velkaro-tolvek", present), "");
  EXPECT_EQ(executable_to_start(" (deleted)", present), "");
}

// Runs the probe at `program` with `args`; answers what its second image
// wrote.
std::string run_probe(const std::string& program, std::vector<std::string> args, const std::string& out,
                      const std::string& replacement = "") {
  std::vector<gchar*> argv{const_cast<gchar*>(program.c_str())};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "TOLVEK_PROBE_OUT", out.c_str(), TRUE);
  env = g_environ_unsetenv(env, "TOLVEK_PROBE_FD");
  if (!replacement.empty()) env = g_environ_setenv(env, "TOLVEK_PROBE_REPLACE", replacement.c_str(), TRUE);
  gint status = -1;
  gchar* err = nullptr;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err,
                                &status, &error);
  g_strfreev(env);
  EXPECT_TRUE(ran) << (error ? error->message : "");
  if (error) g_error_free(error);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status << ": " << (err ? err : "");
  g_free(err);
  std::ifstream file(out);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream(to, std::ios::binary) << in.rdbuf();
  chmod(to.c_str(), 0755);
}

TEST(ProcessRestart, TheNewImageHasTheSameArgumentsAndNothingElseOfTheOld) {
  testing_support::TempDir dir;
  const std::string seen = run_probe(TOLVEK_RESTART_PROBE, {"--one", "two words", ""}, dir.path() + "/seen");
  EXPECT_EQ(seen, std::string("arg ") + TOLVEK_RESTART_PROBE + "\narg --one\narg two words\narg \nexe " +
                      TOLVEK_RESTART_PROBE + "\ndescriptor closed\n");
}

TEST(ProcessRestart, AfterAnUpdateReplacedTheExecutableTheNewVersionStarts) {
  testing_support::TempDir dir;
  const std::string installed = dir.path() + "/velkaro-tolvek";
  const std::string update = dir.path() + "/velkaro-tolvek.new";
  copy_file(TOLVEK_RESTART_PROBE, installed);
  copy_file(TOLVEK_RESTART_PROBE, update);
  const std::string seen = run_probe(installed, {}, dir.path() + "/seen", update);
  // The old file is gone: a restart of the old image would read "(deleted)".
  EXPECT_THAT(seen, HasSubstr("exe " + installed + "\n"));
  EXPECT_THAT(seen, ::testing::Not(HasSubstr("(deleted)")));
}

}  // namespace
}  // namespace tolvek::plugins
