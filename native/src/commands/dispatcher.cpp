#include "commands/dispatcher.h"

#include <cstdio>
#include <cstdlib>

namespace tolvek::commands {
namespace {

const Dispatcher& linked_dispatcher() {
  static const Dispatcher dispatcher = [] {
    auto joined = Dispatcher::join(linked_command_tables());
    // A programming error that the dispatcher's tests catch; answering calls
    // from a table that contradicts itself would hide it.
    if (!joined) {
      std::fprintf(stderr, "%s\n", joined.error().c_str());
      std::abort();
    }
    return std::move(*joined);
  }();
  return dispatcher;
}

}  // namespace

Result<Dispatcher> Dispatcher::join(std::vector<CommandTable> tables) {
  Dispatcher joined;
  for (CommandTable& table : tables) {
    for (Command& command : table) {
      if (command.name.size() >= joined.by_length_.size()) joined.by_length_.resize(command.name.size() + 1);
      auto& same_length = joined.by_length_[command.name.size()];
      for (size_t index : same_length)
        if (joined.commands_[index].name == command.name)
          return make_error(fmt::format("command `{}` is declared twice", command.name));
      same_length.push_back(joined.commands_.size());
      joined.names_.push_back(command.name);
      joined.commands_.push_back(std::move(command));
    }
  }
  return joined;
}

std::optional<Answer> Dispatcher::dispatch(const CommandCall& call, shell::App& app,
                                           const shell::StateRegistry& states) const {
  if (call.name.size() >= by_length_.size()) return std::nullopt;
  for (size_t index : by_length_[call.name.size()]) {
    const Command& command = commands_[index];
    if (command.name != call.name) continue;
    const auto reader = arg::Reader::for_command(command.name, call.args);
    return command.run(Invocation{reader, app, states, call.window});
  }
  return std::nullopt;
}

std::optional<Answer> invoke_handler(const CommandCall& call, shell::App& app, const shell::StateRegistry& states) {
  return linked_dispatcher().dispatch(call, app, states);
}

const std::vector<std::string_view>& command_names() { return linked_dispatcher().names(); }

}  // namespace tolvek::commands
