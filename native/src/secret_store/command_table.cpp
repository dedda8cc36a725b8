#include "secret_store/command_table.h"

namespace tolvek::secret_store {

commands::CommandTable command_table(CommandFunctions functions) {
  using commands::Answer;
  using commands::Invocation;
  return {
      {"auth_tokens_load", [load = std::move(functions.load)](const Invocation&) { return load(); }},
      {"auth_tokens_store",
       [store = std::move(functions.store)](const Invocation& in) -> Answer {
         auto access_token = in.args.string("accessToken");
         auto refresh_token = in.args.string("refreshToken");
         if (auto error = arg::first_error(access_token, refresh_token)) return *error;
         return store(std::move(*access_token), std::move(*refresh_token));
       }},
      {"auth_tokens_clear", [clear = std::move(functions.clear)](const Invocation&) { return clear(); }},
  };
}

}  // namespace tolvek::secret_store
