#pragma once
// The token commands as the dispatcher reaches them.

#include <functional>
#include <string>

#include "commands/command.h"
#include "secret_store/commands.h"
#include "secret_store/token_store.h"

namespace tolvek::secret_store {

// The functions behind the commands, over the process's token store; tests
// hand the table doubles.
struct CommandFunctions {
  std::function<commands::Answer()> load = [] { return auth_tokens_load(process_token_store()); };
  std::function<commands::Answer(std::string access_token, std::string refresh_token)> store =
      [](std::string access_token, std::string refresh_token) {
        return auth_tokens_store(process_token_store(), std::move(access_token), std::move(refresh_token));
      };
  std::function<commands::Answer()> clear = [] { return auth_tokens_clear(process_token_store()); };
};

// auth_tokens_load, auth_tokens_store, auth_tokens_clear.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::secret_store
