/*
 * Drives AutostartService over in-memory files and checks that its enabled state follows one
 * desktop entry under the configuration directory. Enabling writes that entry, disabling removes
 * it, and both may be repeated without an error. The service works on the test's own FakeFiles, so
 * the tests can read or alter the entry behind its back. The last test feeds paths straight to
 * desktop_exec_argument, which produces the quoted text for the Exec line.
 */
#include "plugins/autostart.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_files.h"

namespace tolvek::plugins {
namespace {

TEST(AutostartTest, EntryIsWrittenReadBackAndRemoved) {
  fake::FakeFiles files;
  files.config_home = "/home/dr martin/config home";
  files.executable = std::string("/opt/Velkaro Tolvek/velkaro-tolvek");
  AutostartService service(files);
  const std::string entry = files.config_home + "/autostart/com.velkaro.tolvek.desktop";
  const auto read_text = [&](const std::string& path) { return files.content(path).value_or(""); };

  ASSERT_EQ(service.is_enabled().value(), false);
  ASSERT_TRUE(service.enable().ok());
  EXPECT_TRUE(service.is_enabled().value());
  const std::string text = read_text(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_EQ(files.mode(entry), 0644u);
  // The whole path is one quoted argument; nothing follows it.
  EXPECT_NE(text.find("\nExec=\"/opt/Velkaro Tolvek/velkaro-tolvek\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  // Enabling twice leaves one entry, the same.
  ASSERT_TRUE(service.enable().ok());
  EXPECT_EQ(read_text(entry), text);

  ASSERT_TRUE(service.disable().ok());
  EXPECT_FALSE(files.exists(entry));
  EXPECT_FALSE(service.is_enabled().value());
  EXPECT_TRUE(service.disable().ok());
}

TEST(AutostartTest, AnEntryHiddenByTheDesktopCountsAsDisabled) {
  fake::FakeFiles files;
  // Here the configuration directory and the program path come from two callbacks, so
  // files.config_home and files.executable stay unset.
  AutostartService service(
      files, [] { return Result<std::string>(std::string("/etc/xdg")); },
      [] { return Result<std::string>(std::string("/usr/bin/velkaro-tolvek")); });
  ASSERT_TRUE(service.enable().ok());
  const std::string entry = "/etc/xdg/autostart/com.velkaro.tolvek.desktop";
  // The entry still exists after this, so the presence of the file alone does not decide
  // is_enabled().
  files.put(entry, files.content(entry).value_or("") + "Hidden=true\n");
  EXPECT_FALSE(service.is_enabled().value());
}

TEST(AutostartTest, ExecArgumentIsQuotedAndEscapedByTheDesktopEntryRules) {
  struct Case {
    const char* path;
    const char* exec;  // as it stands in the file
  };
  // Two layers of escaping add up. Quoting turns " into \" and the string rule then doubles the
  // backslash, giving \\"; a backslash becomes two, then four. A percent sign is doubled because a
  // single one would start a field code.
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
