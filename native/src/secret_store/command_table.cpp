/*
 * Binds the three token command names to the functions given in CommandFunctions, each run on the
 * TokenStore taken from the application's state. Load and clear need no arguments and use the
 * shared state_command wrapper; store has its own handler to read two strings first.
 */
#include "secret_store/command_table.h"

namespace tolvek::secret_store {

commands::CommandTable command_table(CommandFunctions functions) {
  using commands::Answer;
  using commands::Invocation;
  return {
      commands::state_command<TokenStore>("auth_tokens_load", std::move(functions.load)),
      {"auth_tokens_store",
       [store = std::move(functions.store)](const Invocation& in) -> Answer {
         auto access_token = in.args.string("accessToken");
         auto refresh_token = in.args.string("refreshToken");
         // Both arguments are checked before either is dereferenced or the state is looked up, so
         // a bad call never reaches the store.
         if (auto error = arg::first_error(access_token, refresh_token)) return *error;
         auto tokens = in.state<TokenStore>();
         if (!tokens) return make_error(tokens.error());
         return store(**tokens, std::move(*access_token), std::move(*refresh_token));
       }},
      commands::state_command<TokenStore>("auth_tokens_clear", std::move(functions.clear)),
  };
}

}  // namespace tolvek::secret_store
