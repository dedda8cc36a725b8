#pragma once
// The injector's command as the dispatcher reaches it.

#include <functional>
#include <string>

#include "commands/command.h"
#include "injector/commands.h"

namespace tolvek::injector {

// The function behind the command; tests hand the table a double.
struct CommandFunctions {
  std::function<commands::Answer(const std::string& text, std::optional<uint64_t> target)> inject_text =
      [](const std::string& text, std::optional<uint64_t> target) { return injector::inject_text(text, target); };
  std::function<commands::Answer()> injection_target = injector::injection_target;
};

// inject_text, injection_target.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::injector
