#pragma once
#include "all_desktops/pinning.h"
#include "shell/app.h"

namespace tolvek::all_desktops {
// The desktop service of the windows' display, handed over once by the
// application at start-up. It is asked for the service on the main thread,
// only once a window with a native handle needs it, and again after a
// failed open.
void provide_desktops(DesktopsSource desktops);

// Main thread only. Never fails to its caller: failures are DEBUG lines.
void pin_to_all_desktops(shell::App& app);
// Starts the keeper thread "tolvek-all-desktops" and returns at once.
void spawn_all_desktops_keeper(shell::App& app);
}  // namespace tolvek::all_desktops
