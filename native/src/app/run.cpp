// The real start-up: the process logger, the generated configuration, the
// GTK shell and the tray of the session bus.

#include <unistd.h>

#include <cstdio>

#include "app/startup.h"
#include "common/log.h"

namespace tolvek::app {

void run() {
  // Alive until the process ends: detached threads may still reach the
  // states while the process exits.
  auto* spine = new Spine();
  spine->actions.make_tray = platform::create_tray_icon;

  StartupSteps steps;
  steps.install_logging = [] { return log::install_from_env(); };
  steps.build_context = [] { return config::build_context(); };
  steps.build_shell = shell::build_shell;
  const int code = run_startup(steps, *spine, stderr);

  // The SpeechMike listener, the keeper and capture threads are detached
  // and may be anywhere: end the process without running static
  // destructors under them, once the log is out.
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace tolvek::app
