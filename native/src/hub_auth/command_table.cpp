#include "hub_auth/command_table.h"

namespace tolvek::hub_auth {

commands::CommandTable command_table(CommandFunctions functions) {
  return {
      {"start_hub_listener",
       [start = std::move(functions.start_hub_listener)](const commands::Invocation& in) { return start(in.app); }},
  };
}

}  // namespace tolvek::hub_auth
