#pragma once
// The single native entry point of the web side's command calls.
// Main thread (called by the window shell's bridge).

#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/app.h"
#include "shell/managed_state.h"

namespace tolvek::commands {

struct CommandCall {
  std::string_view name;
  // The JSON object of arguments; nullptr when the call carried a raw byte body.
  const shell::Json* args;
};

// nullopt: the name matches no command and the call is not answered (the
// shell answers "Command {name} not found"). Otherwise the answer.
std::optional<Result<shell::Json>> invoke_handler(const CommandCall& call, shell::App& app,
                                                  const shell::StateRegistry& states);

// The names of the commands, in table order.
const std::vector<std::string_view>& command_names();

}  // namespace tolvek::commands
