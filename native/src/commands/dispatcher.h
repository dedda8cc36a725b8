#pragma once
// The single native entry point of the web side's command calls.
// Main thread (called by the window shell's bridge); the commands of a
// worker lane run on that lane's thread and answer through run-on-main-thread.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/worker_lanes.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/managed_state.h"

namespace tolvek::commands {

struct CommandCall {
  std::string_view name;
  // The JSON object of arguments; nullptr when the call carried a raw byte body.
  const shell::Json* args;
  // The label of the calling window.
  std::string_view window = {};
};

// Gets a command's answer once, on the main thread.
using Reply = std::function<void(Answer)>;

// The commands of several tables, found by exact, case-sensitive name.
class Dispatcher {
 public:
  // Fails when a name stands in two places, in one table or across two.
  static Result<Dispatcher> join(std::vector<CommandTable> tables);

  // nullopt: the name matches no command and the call is not answered (the
  // shell answers "Command {name} not found"). Otherwise the answer.
  // The handler runs on the calling thread, whatever its lane.
  std::optional<Answer> dispatch(const CommandCall& call, shell::App& app, const shell::StateRegistry& states) const;

  // Main thread. false: the name matches no command and `reply` is never
  // called. A command of the main thread is answered before this returns.
  // One of a worker lane is queued there with a copy of its arguments and
  // answered later: the answer is posted with run-on-main-thread once the
  // handler returns, so it reaches the page behind every event the handler
  // emitted; a lane that refuses the work is answered at once with the
  // error. When the event loop is gone before the answer, `reply` is
  // released on the worker without being called.
  bool answer(const CommandCall& call, shell::App& app, const shell::StateRegistry& states, WorkerLanes& lanes,
              Reply reply) const;

  // In table order.
  const std::vector<std::string_view>& names() const { return names_; }

 private:
  const Command* find(std::string_view name) const;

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

// answer() over the linked tables.
bool answer_command(const CommandCall& call, shell::App& app, const shell::StateRegistry& states, WorkerLanes& lanes,
                    Reply reply);

// The names of the linked commands, in table order.
const std::vector<std::string_view>& command_names();

}  // namespace tolvek::commands
