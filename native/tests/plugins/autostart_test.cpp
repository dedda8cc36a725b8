#include "plugins/autostart.h"

#include <gtest/gtest.h>

#include "plugin_test_support.h"

namespace tolvek::plugins {
namespace {

using testing_support::read_text;
using testing_support::TempDir;

TEST(AutostartTest, EntryIsWrittenReadBackAndRemoved) {
  TempDir dir;
  const std::string config = dir.path() + "/config home";
  const std::string executable = "/opt/Velkaro Tolvek/velkaro-tolvek";
  AutostartService service([&]() -> Result<std::string> { return config; },
                           [&]() -> Result<std::string> { return executable; });
  const std::string entry = config + "/autostart/com.velkaro.tolvek.desktop";

  ASSERT_EQ(service.is_enabled().value(), false);
  ASSERT_TRUE(service.enable().ok());
  EXPECT_TRUE(service.is_enabled().value());
  const std::string text = read_text(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  // The whole path is one quoted argument; nothing follows it.
  EXPECT_NE(text.find("\nExec=\"/opt/Velkaro Tolvek/velkaro-tolvek\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  // Enabling twice leaves one entry, the same.
  ASSERT_TRUE(service.enable().ok());
  EXPECT_EQ(read_text(entry), text);

  ASSERT_TRUE(service.disable().ok());
  EXPECT_FALSE(testing_support::exists(entry));
  EXPECT_FALSE(service.is_enabled().value());
  EXPECT_TRUE(service.disable().ok());
}

TEST(AutostartTest, AnEntryHiddenByTheDesktopCountsAsDisabled) {
  TempDir dir;
  AutostartService service([&]() -> Result<std::string> { return dir.path(); },
                           []() -> Result<std::string> { return std::string("/usr/bin/velkaro-tolvek"); });
  ASSERT_TRUE(service.enable().ok());
  const std::string entry = dir.path() + "/autostart/com.velkaro.tolvek.desktop";
  testing_support::write_text(entry, read_text(entry) + "Hidden=true\n");
  EXPECT_FALSE(service.is_enabled().value());
}

TEST(AutostartTest, ExecArgumentIsQuotedAndEscapedByTheDesktopEntryRules) {
  struct Case {
    const char* path;
    const char* exec;  // as it stands in the file
  };
  const Case cases[] = {
      {"/usr/bin/velkaro-tolvek", R"("/usr/bin/velkaro-tolvek")"},
      {"/home/dr martin/Tolvek/velkaro-tolvek", R"("/home/dr martin/Tolvek/velkaro-tolvek")"},
      {"/opt/a\"b/x", R"("/opt/a\\"b/x")"},
      {"/opt/$HOME/`id`/x", R"("/opt/\\$HOME/\\`id\\`/x")"},
      {"/opt/back\\slash/x", R"("/opt/back\\\\slash/x")"},
      {"/opt/100%/x", R"("/opt/100%%/x")"},
      {"/opt/é;|&<>*?#()'~/x", R"("/opt/é;|&<>*?#()'~/x")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto exec = desktop_exec_argument(c.path);
    ASSERT_TRUE(exec.ok());
    EXPECT_EQ(*exec, c.exec);
  }
  EXPECT_FALSE(desktop_exec_argument("/opt/a\nb").ok());
  EXPECT_FALSE(desktop_exec_argument("").ok());
}

}  // namespace
}  // namespace tolvek::plugins
