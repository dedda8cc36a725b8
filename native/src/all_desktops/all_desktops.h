#pragma once
#include "shell/app.h"

namespace tolvek::all_desktops {
// Main thread only. Never fails to its caller: failures are DEBUG lines.
void pin_to_all_desktops(shell::App& app);
// Starts the keeper thread "tolvek-all-desktops" and returns at once.
void spawn_all_desktops_keeper(shell::App& app);
}  // namespace tolvek::all_desktops
