#pragma once
// The token commands as the dispatcher reaches them.

#include <functional>
#include <string>

#include "secret_store/commands.h"
#include "secret_store/token_store.h"
#include "shell/command.h"

namespace tolvek::secret_store {

// The functions behind the commands, over the token store the application
// manages; tests hand the table doubles.
struct CommandFunctions {
  std::function<commands::Answer(TokenStore&)> load = auth_tokens_load;
  std::function<commands::Answer(TokenStore&, std::string access_token, std::string refresh_token)> store =
      auth_tokens_store;
  std::function<commands::Answer(TokenStore&)> clear = auth_tokens_clear;
};

// auth_tokens_load, auth_tokens_store, auth_tokens_clear.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::secret_store
