#pragma once
#include "all_desktops/pinning.h"
#include "shell/app.h"

namespace tolvek::all_desktops {
// The desktop service of the windows' display for the process, built by the
// composition root; the command reaches it as its state. The service is
// asked for on the main thread, only once a window with a native handle
// needs it, and again after a failed open.
struct AllDesktops {
  explicit AllDesktops(DesktopsSource source) : desktops(std::move(source)) {}
  DesktopsSource desktops;
};

// Main thread only. Never fails to its caller: failures are DEBUG lines.
void pin_to_all_desktops(shell::App& app, const AllDesktops& all_desktops);
// Starts the keeper thread "tolvek-all-desktops" and returns at once;
// `all_desktops` must live as long as the process.
void spawn_all_desktops_keeper(shell::App& app, const AllDesktops& all_desktops);
}  // namespace tolvek::all_desktops
