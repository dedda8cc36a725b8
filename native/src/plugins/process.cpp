/*
 * Registers the page command that restarts the application; its default action sets a process-wide
 * flag and asks the shell to exit with code 0.
 */
#include "plugins/process.h"

#include <atomic>

#include "common/log.h"

namespace tolvek::plugins {
namespace {

std::atomic<bool> g_restart_requested{false};

}  // namespace

void request_restart(shell::App& app) {
  // Set before the exit call, so it already reads true once the loop ends.
  g_restart_requested = true;
  app.exit(0);
}

bool restart_requested() { return g_restart_requested; }

Status install_process_plugin(shell::PluginRegistry& registry, RestartAction restart) {
  return registry.add("process", "restart", [restart](const shell::PluginCall& call) -> Result<shell::Json> {
    LOG_INFO(log::kShellTarget, "redémarrage demandé par la page", {"window", std::string(call.caller.label)});
    restart(call.app);
    return shell::Json(nullptr);
  });
}

}  // namespace tolvek::plugins
