#pragma once
// One command of the web side's command calls, as a module declares it: its
// name and the handler that reads its arguments (with their defaults, bounds
// and error texts) and runs it. Each module exports the table of its own
// commands; the dispatcher joins the tables.

#include <functional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/args.h"
#include "common/result.h"
#include "shell/app.h"
#include "shell/managed_state.h"

namespace tolvek::commands {

using Answer = Result<shell::Json>;

// Everything a command can take: its JSON arguments and the injected ones.
struct Invocation {
  const arg::Reader& args;
  shell::App& app;
  const shell::StateRegistry& states;
  // The label of the window whose page called; empty when no window did.
  std::string_view window = {};

  // Every state is registered before the event loop starts; a missing one is
  // answered rather than aborting the whole application.
  template <typename State>
  Result<State*> state() const {
    if (State* found = states.try_get<State>()) return found;
    return make_error(fmt::format("state not managed for command `{}`", args.command()));
  }
};

struct Command {
  std::string_view name;
  std::function<Answer(const Invocation&)> run;
};

using CommandTable = std::vector<Command>;

// A command whose only parameter is its managed state.
template <typename State>
Command state_command(std::string_view name, std::function<Answer(State&)> run) {
  return {name, [run = std::move(run)](const Invocation& in) -> Answer {
            auto state = in.state<State>();
            if (!state) return make_error(state.error());
            return run(**state);
          }};
}

}  // namespace tolvek::commands
