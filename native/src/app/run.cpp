// The real start-up: the Linux backends, the process logger, the generated
// configuration and the GTK shell.

#include <unistd.h>

#include <cstdio>

#include "app/linux_backends.h"
#include "app/startup.h"
#include "common/log.h"
#include "injector/paste.h"
#include "platform/linux/process_restart.h"
#include "plugins/process.h"

namespace tolvek::app {

void run() {
  // Alive until the process ends: detached threads may still reach the
  // backends and the states while the process exits.
  auto* backends = new LinuxBackends();
  auto* spine = new Spine();
  spine->actions = setup_actions(backends->modules());

  StartupSteps steps;
  steps.install_logging = [] { return log::install_from_env(); };
  steps.build_context = [] { return config::build_context(); };
  steps.build_shell = shell::build_shell;
  const int code = run_startup(steps, backends->modules(), *spine, stderr);
  // The user's clipboard after a paste is served by this process; a new
  // image (restart) is a new client and could not serve it either.
  if (auto* injector = spine->states.try_get<injector::Injector>()) injector->hand_over_clipboard();

  if (plugins::restart_requested()) {
    // The shell is gone with its windows and web processes; the new image
    // takes the tray's bus name again under this same process id.
    std::vector<std::string> bus_names;
    if (spine->tray) bus_names.push_back(spine->tray->bus_name());
    LOG_INFO(log::kLibTarget, "redémarrage de l'application");
    log::flush();
    std::fflush(stdout);
    std::fflush(stderr);
    const Status restarted = platform::restart_process(bus_names);
    LOG_ERROR(log::kLibTarget, "redémarrage impossible", {"err", restarted.error()});
  }

  // The SpeechMike listener, the keeper and capture threads are detached
  // and may be anywhere: end the process without running static
  // destructors under them, once the log is out.
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace tolvek::app
