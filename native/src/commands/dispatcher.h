#pragma once
// The single native entry point of the web side's command calls.
// Main thread (called by the window shell's bridge).

#include <optional>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "common/result.h"
#include "shell/app.h"
#include "shell/managed_state.h"

namespace tolvek::commands {

struct CommandCall {
  std::string_view name;
  // The JSON object of arguments; nullptr when the call carried a raw byte body.
  const shell::Json* args;
  // The label of the calling window.
  std::string_view window = {};
};

// The commands of several tables, found by exact, case-sensitive name.
class Dispatcher {
 public:
  // Fails when a name stands in two places, in one table or across two.
  static Result<Dispatcher> join(std::vector<CommandTable> tables);

  // nullopt: the name matches no command and the call is not answered (the
  // shell answers "Command {name} not found"). Otherwise the answer.
  std::optional<Answer> dispatch(const CommandCall& call, shell::App& app, const shell::StateRegistry& states) const;

  // In table order.
  const std::vector<std::string_view>& names() const { return names_; }

 private:
  std::vector<Command> commands_;
  std::vector<std::string_view> names_;
  // Indices into commands_ by name length: a call compares its length first
  // and then only the few names of that length.
  std::vector<std::vector<size_t>> by_length_;
};

// The tables of the modules linked into this binary.
std::vector<CommandTable> linked_command_tables();

// dispatch() over the linked tables.
std::optional<Answer> invoke_handler(const CommandCall& call, shell::App& app, const shell::StateRegistry& states);

// The names of the linked commands, in table order.
const std::vector<std::string_view>& command_names();

}  // namespace tolvek::commands
