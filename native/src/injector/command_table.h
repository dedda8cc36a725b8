#pragma once
// The injector's command as the dispatcher reaches it.

#include <functional>
#include <string>

#include "commands/command.h"
#include "injector/commands.h"

namespace tolvek::injector {

// The function behind the command; tests hand the table a double.
struct CommandFunctions {
  std::function<commands::Answer(const std::string& text)> inject_text = injector::inject_text;
};

// inject_text.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::injector
