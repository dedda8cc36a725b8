#pragma once
// One command of the web side's command calls, as a module declares it: its
// name, the handler that reads its arguments (with their defaults, bounds
// and error texts) and runs it, and where it runs. Each module exports the
// table of its own commands; the dispatcher joins the tables.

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

// The worker lanes of the commands that may wait (for the user to let go of
// keys, for another application, for a device). A lane runs its commands one
// at a time, in the order the pages called them.
namespace lane {
// The main thread: the handler answers at once and must not wait.
inline constexpr std::string_view kMainThread{};
// Keys and text in other applications: the injector's and deep_text's.
inline constexpr std::string_view kKeys{"keys"};
// Starting and stopping the microphone captures.
inline constexpr std::string_view kCapture{"capture"};
}  // namespace lane

struct Command {
  std::string_view name;
  std::function<Answer(const Invocation&)> run;
  // kMainThread, or the worker lane the handler runs on. There it may use
  // only what is thread-safe: its arguments, the states, App::emit and
  // App::run_on_main_thread. Its answer reaches the page after every event
  // it emitted before returning.
  std::string_view lane = lane::kMainThread;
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
