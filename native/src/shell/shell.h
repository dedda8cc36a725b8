#pragma once
// Building and running the application on the window shell.

#include <memory>

#include "common/result.h"
#include "config/context.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/hooks.h"

namespace tolvek::shell {

struct ShellOptions {
  std::shared_ptr<const config::AppContext> context;
  Hooks hooks;
  PluginRegistry plugins;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual App& app() = 0;
  // Runs the event loop on the calling (main) thread until exit() or a
  // failed set-up hook; answers the exit code. Run-on-main-thread fails
  // from then on.
  virtual int run() = 0;
};

// Main thread. Opens the display, creates the web context and the windows
// of the context in their order. Fails when there is no display or a
// window cannot be created.
Result<std::unique_ptr<Shell>> build_shell(ShellOptions options);

}  // namespace tolvek::shell
