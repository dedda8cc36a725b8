// The modules whose commands this binary answers. A module's commands live
// in its own table; a new module adds its table here.
#include "all_desktops/command_table.h"
#include "commands/dispatcher.h"
#include "commands/small_commands.h"
#include "deep_text/command_table.h"
#include "hub_auth/command_table.h"
#include "injector/command_table.h"
#include "native_audio/command_table.h"
#include "secret_store/command_table.h"
#include "speechmike/command_table.h"

namespace tolvek::commands {

std::vector<CommandTable> linked_command_tables() {
  return {small_command_table(),       injector::command_table(),     deep_text::command_table(),
          speechmike::command_table(), native_audio::command_table(), all_desktops::command_table(),
          hub_auth::command_table(),   secret_store::command_table()};
}

}  // namespace tolvek::commands
