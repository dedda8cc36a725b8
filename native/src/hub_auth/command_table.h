#pragma once
// The login listener's command as the dispatcher reaches it.

#include <functional>

#include "hub_auth/commands.h"
#include "shell/command.h"

namespace tolvek::hub_auth {

// The function behind the command; tests hand the table a double.
struct CommandFunctions {
  std::function<commands::Answer(HubAuth&, shell::App&)> start_hub_listener = hub_auth::start_hub_listener;
};

// start_hub_listener.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::hub_auth
