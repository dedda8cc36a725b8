/*
 * Checks the handlers for paths and application identity by calling them as the router would, with
 * a command name, JSON arguments and a caller. Directories are resolved from a map standing for
 * the environment variables, so results do not depend on the machine. An empty answer means the
 * module lacks the command, while an error means the command refused its input.
 */
#include "shell/builtin_modules.h"

#include <gtest/gtest.h>

#include <map>

namespace tolvek::shell {
namespace {

// The map is captured by copy because the lookup outlives this call. A name missing from it reads
// as an unset variable.
DirectoryEnvironment env_of(std::map<std::string, std::string> values) {
  return {"com.velkaro.tolvek", [values](const char* name) -> std::optional<std::string> {
            auto it = values.find(name);
            if (it == values.end()) return std::nullopt;
            return it->second;
          }};
}

TEST(BaseDirectories, FollowXdgWithHomeFallbacks) {
  // The trailing slash of "/data/" must not be doubled in the result. XDG_CONFIG_HOME is left
  // unset to reach the fallback under HOME.
  const auto xdg = env_of({{"HOME", "/home/dr"}, {"XDG_DATA_HOME", "/data/"}, {"XDG_CACHE_HOME", "relative"}});
  EXPECT_EQ(resolve_base_directory("AppData", xdg), "/data/com.velkaro.tolvek");
  // A relative XDG variable is ignored, as the XDG rules say.
  EXPECT_EQ(resolve_base_directory("AppCache", xdg), "/home/dr/.cache/com.velkaro.tolvek");
  EXPECT_EQ(resolve_base_directory("AppConfig", xdg), "/home/dr/.config/com.velkaro.tolvek");
  EXPECT_EQ(resolve_base_directory("Home", xdg), "/home/dr");
  EXPECT_EQ(resolve_base_directory("Temp", xdg), "/tmp");
  // A directory name that is not supported gives no value, and so does AppData when neither its
  // XDG variable nor HOME is set, rather than a relative path.
  EXPECT_EQ(resolve_base_directory("Desktop", xdg), std::nullopt);
  EXPECT_EQ(resolve_base_directory("AppData", env_of({})), std::nullopt);
}

struct PathFixture : ::testing::Test {
  ModuleHandler path = make_path_module(env_of({{"HOME", "/home/dr"}}));
  Result<Json> call(std::string_view command, const char* args) {
    auto answer = path(command, Json::parse(args), Caller{"main", "tolvek://localhost/"});
    // Folds an unknown command into an error, so a misspelt command in a test that expects failure
    // would pass unnoticed.
    if (!answer) return make_error("unknown");
    return std::move(*answer);
  }
};

TEST_F(PathFixture, LexicalOperations) {
  // Paths are handled as text. Joining "/a", "b/" and "../c" gives /a/b/../c, then /a/c, while an
  // absolute later part discards what came before. Only the last extension counts, and basename
  // takes its ext with or without the dot.
  const std::tuple<const char*, const char*, Json> cases[] = {
      {"join", R"({"paths":["/a","b/","../c"]})", "/a/c"},
      {"join", R"({"paths":["a","/b"]})", "/b"},
      {"normalize", R"({"path":"/a/./b//c/"})", "/a/b/c"},
      {"dirname", R"({"path":"/a/b/c.txt"})", "/a/b"},
      {"dirname", R"({"path":"c.txt"})", "."},
      {"extname", R"({"path":"/a/notes.tar.gz"})", "gz"},
      {"basename", R"({"path":"/a/b/notes.json/"})", "notes.json"},
      {"basename", R"({"path":"/a/notes.json","ext":".json"})", "notes"},
      {"basename", R"({"path":"/a/notes.json","ext":"json"})", "notes"},
      {"is_absolute", R"({"path":"a/b"})", false},
      {"resolve_directory", R"({"directory":"AppData","path":"store/x.json"})",
       "/home/dr/.local/share/com.velkaro.tolvek/store/x.json"},
  };
  for (const auto& [command, args, expected] : cases) {
    auto answer = call(command, args);
    ASSERT_TRUE(answer.ok()) << command << " " << args << ": " << answer.error();
    EXPECT_EQ(*answer, expected) << command << " " << args;
  }
}

TEST_F(PathFixture, ResolveDirectoryNeverLeavesTheFolder) {
  // "a/../../x" goes down one level and up two, so it ends outside even though it starts inside.
  // Absolute paths, unknown directories and a missing directory are errors too.
  for (const char* args : {R"({"directory":"AppData","path":"../../.ssh/id_rsa"})",
                           R"({"directory":"AppData","path":"a/../../x"})",
                           R"({"directory":"AppData","path":"/etc/passwd"})",
                           R"({"directory":"Nowhere"})", R"({})"})
    EXPECT_FALSE(call("resolve_directory", args).ok()) << args;
  // A file name without an extension is an error, not an empty text.
  EXPECT_FALSE(call("extname", R"({"path":"/a/README"})").ok());
  EXPECT_FALSE(call("join", R"({"paths":"a"})").ok());
}

TEST(AppModule, IdentityAndVersions) {
  auto app = make_app_module({"Velkaro Tolvek", "0.3.0", "com.velkaro.tolvek"});
  const Caller caller{"main", ""};
  EXPECT_EQ(app("version", Json::object(), caller)->value(), Json("0.3.0"));
  EXPECT_EQ(app("identifier", Json::object(), caller)->value(), Json("com.velkaro.tolvek"));
  // The shell is built with the application and carries its version.
  EXPECT_EQ(app("shell_version", Json::object(), caller)->value(), Json("0.3.0"));
  // No value at all, which the router turns into an error for the page.
  EXPECT_FALSE(app("exit", Json::object(), caller).has_value());
}

}  // namespace
}  // namespace tolvek::shell
