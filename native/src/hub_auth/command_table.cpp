/*
 * Maps the command name to a handler that looks up the HubAuth state, then calls the function it
 * was given.
 */
#include "hub_auth/command_table.h"

namespace tolvek::hub_auth {

commands::CommandTable command_table(CommandFunctions functions) {
  return {
      {"start_hub_listener",
       [start = std::move(functions.start_hub_listener)](const commands::Invocation& in) -> commands::Answer {
         auto hub_auth = in.state<HubAuth>();
         // Without that state the lookup's error is the answer, and start is not called.
         if (!hub_auth) return make_error(hub_auth.error());
         return start(**hub_auth, in.app);
       }},
  };
}

}  // namespace tolvek::hub_auth
