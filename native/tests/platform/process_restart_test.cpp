// The restart: the pieces of the new image's command line, and the whole
// restart in a probe process.

#include "platform/linux/process_restart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"

namespace tolvek::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::TempDir;

TEST(ProcessRestart, ArgumentsAreReadBackWithEmptyOnesKept) {
  using restart_detail::split_command_line;
  // The length is explicit because of the zero bytes: 15 + 7 + 1 + 11 = 34. Each argument ends
  // with a zero, so two in a row mean an empty argument, while the last one adds nothing.
  const std::string block("velkaro-tolvek\0--flag\0\0with space\0", 34);
  EXPECT_THAT(split_command_line(block), ElementsAre("velkaro-tolvek", "--flag", "", "with space"));
  // A last argument without its closing zero still counts.
  EXPECT_THAT(split_command_line(std::string("one", 3)), ElementsAre("one"));
  EXPECT_THAT(split_command_line(""), IsEmpty());
}

TEST(ProcessRestart, AReplacedExecutableStartsTheNewFileAtItsPath) {
  using restart_detail::executable_to_start;
  const auto present = [](const std::string&) { return true; };
  const auto absent = [](const std::string&) { return false; };
  // Linux adds " (deleted)" to the /proc/self/exe link once the running file has been removed or
  // replaced. The path without it is answered only if a file is there now; a path without the
  // suffix, or with nothing before it, gives an empty string.
  EXPECT_EQ(executable_to_start("/opt/tolvek/velkaro-tolvek (deleted)", present), "/opt/tolvek/velkaro-tolvek");
  EXPECT_EQ(executable_to_start("/opt/tolvek/velkaro-tolvek (deleted)", absent), "");
  EXPECT_EQ(executable_to_start("/opt/tolvek/velkaro-tolvek", present), "");
  EXPECT_EQ(executable_to_start(" (deleted)", present), "");
}

// Runs the probe at `program` with `args`; answers what its second image
// wrote.
std::string run_probe(const std::string& program, std::vector<std::string> args, const std::string& out,
                      const std::string& replacement = "") {
  // The array only borrows the strings' memory. `program` and `args` outlive the spawn, and the
  // closing null marks the array's end.
  std::vector<gchar*> argv{const_cast<gchar*>(program.c_str())};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A copy of the environment, so the test's own stays unchanged. Each setter may move the array,
  // hence the reassignments.
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "TOLVEK_PROBE_OUT", out.c_str(), TRUE);
  // The probe takes a missing TOLVEK_PROBE_FD as the sign that it is the first image; an inherited
  // one would make it skip the restart.
  env = g_environ_unsetenv(env, "TOLVEK_PROBE_FD");
  if (!replacement.empty()) env = g_environ_setenv(env, "TOLVEK_PROBE_REPLACE", replacement.c_str(), TRUE);
  gint status = -1;
  gchar* err = nullptr;
  GError* error = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err, &status, &error);
  g_strfreev(env);
  EXPECT_TRUE(ran) << (error ? error->message : "");
  if (error) g_error_free(error);
  // The probe's own codes help here: 2 means no output path, 3 that the restart call returned, 4
  // that the executable could not be replaced.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status << ": " << (err ? err : "");
  g_free(err);
  std::ifstream file(out);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  // The temporary output stream closes at the end of the statement. Linux refuses to execute a
  // file that is still open for writing.
  std::ofstream(to, std::ios::binary) << in.rdbuf();
  chmod(to.c_str(), 0755);
}

TEST(ProcessRestart, TheNewImageHasTheSameArgumentsAndNothingElseOfTheOld) {
  TempDir dir;
  // The empty last argument must survive the restart; it shows up as "arg " with nothing behind
  // it.
  const std::string seen = run_probe(TOLVEK_RESTART_PROBE, {"--one", "two words", ""}, dir.path() + "/seen");
  EXPECT_EQ(seen, std::string("arg ") + TOLVEK_RESTART_PROBE + "\narg --one\narg two words\narg \nexe " +
                      TOLVEK_RESTART_PROBE + "\ndescriptor closed\n");
}

TEST(ProcessRestart, AfterAnUpdateReplacedTheExecutableTheNewVersionStarts) {
  TempDir dir;
  const std::string installed = dir.path() + "/velkaro-tolvek";
  const std::string update = dir.path() + "/velkaro-tolvek.new";
  // The probe runs from a copy, because it will move the update over its own executable.
  copy_file(TOLVEK_RESTART_PROBE, installed);
  copy_file(TOLVEK_RESTART_PROBE, update);
  const std::string seen = run_probe(installed, {}, dir.path() + "/seen", update);
  // The old file is gone: a restart of the old image would read "(deleted)".
  EXPECT_THAT(seen, HasSubstr("exe " + installed + "\n"));
  EXPECT_THAT(seen, ::testing::Not(HasSubstr("(deleted)")));
}

}  // namespace
}  // namespace tolvek::platform
