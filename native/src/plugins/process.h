#pragma once
// The process plugin: plugin:process|restart starts the application again.
// Exiting is left out on purpose: no page may end the application (the tray
// menu does that), so there is no exit command to reach.
//
// The restart is orderly: the command asks the event loop to end, the
// shell tears its windows and web processes down, and the start-up then
// replaces the process image (see restart_requested()).

#include <functional>

#include "common/result.h"
#include "shell/bridge.h"

namespace tolvek::plugins {

// What the restart command does; the default asks the shell to end its
// loop with code 0 after noting the request.
using RestartAction = std::function<void(shell::App&)>;
void request_restart(shell::App& app);

// Whether a page asked for a restart. Read once the event loop has ended.
bool restart_requested();

Status install_process_plugin(shell::PluginRegistry& registry, RestartAction restart = request_restart);

}  // namespace tolvek::plugins
