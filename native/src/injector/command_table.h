#pragma once
// The injector's command as the dispatcher reaches it.

#include <functional>
#include <string>

#include "injector/commands.h"
#include "shell/command.h"

namespace tolvek::injector {

// The functions behind the commands, over the injector the application
// manages; tests hand the table doubles.
struct CommandFunctions {
  std::function<commands::Answer(Injector&, const std::string& text, std::optional<uint64_t> target)> inject_text =
      [](Injector& injector, const std::string& text, std::optional<uint64_t> target) {
        return injector::inject_text(injector, text, target);
      };
  std::function<commands::Answer(Injector&)> injection_target = [](Injector& injector) {
    return injector::injection_target(injector);
  };
};

// inject_text, injection_target.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::injector
