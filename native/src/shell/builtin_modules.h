#pragma once
// The shell's app and path modules ("plugin:app|…", "plugin:path|…").

#include <functional>
#include <optional>
#include <string>

#include "shell/bridge.h"

namespace tolvek::shell {

struct AppIdentity {
  std::string name;
  // The application's version; the window shell is built with it and
  // answers it as its own too.
  std::string version;
  std::string identifier;
};

ModuleHandler make_app_module(AppIdentity identity);

// Where the application's folders lie: $XDG_DATA_HOME/<identifier> and the
// like, from the environment given (getenv in the shell).
struct DirectoryEnvironment {
  std::string identifier;
  std::function<std::optional<std::string>(const char* name)> getenv;
};

// The folder a page names ("AppData", "Home", "Temp", ...); nullopt when
// it names none we know or the environment lacks what it needs.
std::optional<std::string> resolve_base_directory(std::string_view directory, const DirectoryEnvironment& env);

// Lexical path operations; "resolve" and "resolve_directory" are the only
// ones that look at the environment (current directory, XDG folders).
ModuleHandler make_path_module(DirectoryEnvironment env);

}  // namespace tolvek::shell
