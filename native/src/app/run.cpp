// The real start-up: the Linux backends, the process logger, the generated
// configuration and the GTK shell.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/linux_backends.h"
#include "app/startup.h"
#include "common/heap_tunables.h"
#include "common/log.h"
#include "injector/paste.h"
#include "platform/linux/process_restart.h"
#include "plugins/process.h"

namespace tolvek::app {

// The host's threads (capture, clipboard, accessibility, command lanes) each
// took a heap of their own, kept for the life of the process however little
// they allocate; one heap serves them all with the main thread. Set before
// any thread starts.
constexpr int kHeapArenas = 1;

void run() {
  mallopt(M_ARENA_MAX, kHeapArenas);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockThreshold));
  // No thread runs yet: the environment can change safely.
  auto user_heap_tunables = fix_heap_threshold_for_child_processes();
  // Alive until the process ends: detached threads may still reach the
  // backends and the states while the process exits.
  auto* backends = new LinuxBackends(std::move(user_heap_tunables));
  auto* spine = new Spine();
  spine->actions = setup_actions(backends->modules());
  // What the start-up freed (the decompressed pages, the first messages of
  // the pages) sits in free blocks of the heaps, held by the process: the
  // system gets the free pages of every heap back.
  spine->actions.give_back_free_memory = [] { malloc_trim(0); };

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
