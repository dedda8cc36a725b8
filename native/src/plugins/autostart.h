#pragma once
// The autostart plugin: the XDG autostart entry
// <config>/autostart/com.velkaro.tolvek.desktop, which starts the
// executable with no arguments when the user's session opens.
//
// Commands ("plugin:autostart|…"): enable, disable -> null; is_enabled -> bool.
// Thread-safe (no state besides the entry on disk).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/files.h"
#include "shell/app.h"
#include "shell/bridge.h"

namespace tolvek::plugins {

// One argument of an Exec key, quoted and escaped by the Desktop Entry
// rules (then escaped once more as a string value of the file). Fails on
// control characters, which an entry cannot carry.
Result<std::string> desktop_exec_argument(std::string_view argument);

// The whole entry for that executable.
Result<std::string> autostart_entry(std::string_view executable);

class AutostartService {
 public:
  using PathSource = std::function<Result<std::string>()>;
  // Defaults: the user's configuration directory and the running executable.
  explicit AutostartService(platform::Files& files);
  AutostartService(platform::Files& files, PathSource config_directory, PathSource executable);

  Status enable();
  Status disable();
  Result<bool> is_enabled();
  Result<std::string> entry_path();

 private:
  platform::Files& files_;
  PathSource config_directory_;
  PathSource executable_;
};

Status install_autostart_plugin(shell::PluginRegistry& registry, std::shared_ptr<AutostartService> service);

}  // namespace tolvek::plugins
