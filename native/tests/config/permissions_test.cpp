/*
 * Checks which plugin commands the application's windows may call. The table in the context is
 * first compared with fixed counts, then each entry is asked about through is_permitted, and last
 * come names and windows that must be refused. The pattern tests at the end need no context: they
 * call the matching and checking functions directly.
 */
#include <gtest/gtest.h>

#include <map>

#include "config/context.h"
#include "config/permissions.h"
#include "fixture.h"

namespace tolvek::config {
namespace {

// Must agree with the labels of the configured windows, since is_permitted compares labels
// exactly.
const std::string_view kLabels[] = {"main", "overlay", "ambient-widget"};

using ConfigPermissionTest = testing::BuiltContext;

TEST_F(ConfigPermissionTest, EveryModuleHoldsItsCommandsForTheThreeWindows) {
  const std::map<std::string, std::size_t> expected = {
      {"window", 42}, {"webview", 4}, {"event", 4}, {"app", 7}, {"path", 8},
      {"image", 5}, {"resources", 1}, {"menu", 20}, {"tray", 11}, {"global-shortcut", 3},
      {"shell", 1}, {"store", 14}, {"autostart", 3}, {"updater", 4}, {"process", 1}};
  // Counts start at zero on first use of a module. Comparing the whole map also catches a module
  // that is new or gone; adding a command to the table means raising its number above.
  std::map<std::string, std::size_t> counted;
  for (const auto& entry : context.permissions) {
    ++counted[entry.module];
    // Compared as a list, so the order of the labels counts too.
    EXPECT_EQ(entry.windows, (std::vector<std::string>{"main", "overlay", "ambient-widget"}))
        << entry.module << "|" << entry.command;
  }
  EXPECT_EQ(counted, expected);
}

TEST_F(ConfigPermissionTest, EveryListedCommandIsAllowedForEveryWindow) {
  for (const auto& entry : context.permissions) {
    // The form in which a command arrives: prefix, module, a bar, then the command.
    std::string name = "plugin:" + entry.module + "|" + entry.command;
    for (std::string_view label : kLabels) EXPECT_TRUE(context.is_permitted(name, label)) << name << " " << label;
  }
  // The commands the floating windows and the updates rely on.
  for (std::string_view name :
       {"plugin:window|set_size", "plugin:window|start_dragging", "plugin:window|set_ignore_cursor_events",
        "plugin:window|set_visible_on_all_workspaces", "plugin:event|emit_to", "plugin:app|shell_version",
        "plugin:shell|open", "plugin:process|restart", "plugin:updater|download_and_install",
        "plugin:global-shortcut|unregister", "plugin:store|get_store"}) {
    // The loop above asks only about what the table holds and would not notice a lost entry. These
    // names are written out so that it shows.
    EXPECT_TRUE(context.is_permitted(name, "overlay")) << name;
  }
}

TEST_F(ConfigPermissionTest, CommandsOutsideTheTableAreRefused) {
  // The first names are well formed but not granted, often close to one that is, such as
  // unregister_all beside unregister. The later ones are malformed: an empty part, a missing bar
  // or prefix, or a third part, none of which may be trimmed into a valid name.
  for (std::string_view name : {
           "plugin:process|exit",
           "plugin:shell|execute",
           "plugin:shell|spawn",
           "plugin:global-shortcut|unregister_all",
           "plugin:global-shortcut|register_all",
           "plugin:window|set_title",
           "plugin:window|set_decorations",
           "plugin:window|set_resizable",
           "plugin:window|set_skip_taskbar",
           "plugin:window|create",
           "plugin:webview|create_webview_window",
           "plugin:webview|create_webview",
           "plugin:fs|read_file",                // unknown module
           "plugin:Window|show",                 // names are exact
           "plugin:window|Show",
           "plugin:window|show|extra",
           "plugin:window|",
           "plugin:|show",
           "plugin:window",
           "window|show",                        // no prefix
           "plugin: window|show",
           "",
       }) {
    for (std::string_view label : kLabels) EXPECT_FALSE(context.is_permitted(name, label)) << name;
  }
}

TEST_F(ConfigPermissionTest, UnknownWindowsAreRefused) {
  // A label has to be equal to a configured one. "overlay2" and "ambient" rule out matching by
  // prefix in either direction, and "*" is no wildcard when it comes as a label.
  for (std::string_view label : {"", "Main", "main ", "settings", "overlay2", "ambient", "*"}) {
    EXPECT_FALSE(context.is_permitted("plugin:window|show", label)) << "[" << label << "]";
  }
}

TEST(ConfigWindowPattern, Matching) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  };
  // '*' takes any run of characters, even none, and '?' exactly one. For "a*b*c" and "axxbyyc" the
  // stars take "xx" and "yy"; without the final c nothing is left for the last letter and the
  // match fails. A hyphen is literal, so "*-widget" does not match "widget".
  const Case cases[] = {
      {"main", "main", true},       {"main", "main2", false},     {"main", "mai", false},
      {"*", "overlay", true},       {"*", "", true},              {"over*", "overlay", true},
      {"over*", "over", true},      {"*-widget", "ambient-widget", true},
      {"*-widget", "widget", false}, {"m?in", "main", true},      {"m?in", "min", false},
      {"a*b*c", "axxbyyc", true},   {"a*b*c", "axxbyy", false},   {"*a*", "banana", true},
      {"a**", "a", true},           {"?", "", false},             {"main", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_pattern_matches(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
  }
}

TEST(ConfigWindowPattern, PatternsThatCannotNameAWindowAreRejected) {
  EXPECT_TRUE(check_window_pattern("ambient-widget").ok());
  EXPECT_TRUE(check_window_pattern("over*").ok());
  // An empty pattern, a blank, a bar or a line end is refused when the pattern is checked, before
  // any matching.
  for (std::string_view bad : {"", "main window", "main|overlay", "main\n"}) {
    EXPECT_FALSE(check_window_pattern(bad).ok()) << "[" << bad << "]";
  }
}

}  // namespace
}  // namespace tolvek::config
