/*
 * Joins the modules' command tables into one index and runs the command a call names. A handler
 * runs either on the calling thread or, through answer(), on the worker lane its command declares,
 * with the reply posted back to the main thread. The free functions at the end all share one
 * dispatcher, built on first use and unchanged afterwards.
 */
#include "commands/dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/log.h"

namespace tolvek::commands {
namespace {

const Dispatcher& linked_dispatcher() {
  // A function-local static is initialised once even if several threads arrive together, and later
  // calls reuse it.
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
      // Slot n holds the names of length n, so a name of 12 characters needs 13 slots. The resize
      // comes before `same_length` is taken, because growing the outer vector could invalidate
      // that reference.
      if (command.name.size() >= joined.by_length_.size()) joined.by_length_.resize(command.name.size() + 1);
      auto& same_length = joined.by_length_[command.name.size()];
      for (size_t index : same_length)
        if (joined.commands_[index].name == command.name)
          return make_error(fmt::format("command `{}` is declared twice", command.name));
      // The size before the push below is the index this command will get, so the order of these
      // two steps matters.
      same_length.push_back(joined.commands_.size());
      joined.names_.push_back(command.name);
      joined.commands_.push_back(std::move(command));
    }
  }
  return joined;
}

const Command* Dispatcher::find(std::string_view name) const {
  // A name longer than every known one has no slot, and indexing with its length would run past
  // the end.
  if (name.size() >= by_length_.size()) return nullptr;
  for (size_t index : by_length_[name.size()])
    if (commands_[index].name == name) return &commands_[index];
  return nullptr;
}

std::optional<Answer> Dispatcher::dispatch(const CommandCall& call, shell::App& app,
                                           const shell::StateRegistry& states) const {
  const Command* command = find(call.name);
  if (command == nullptr) return std::nullopt;
  const auto reader = arg::Reader::for_command(command->name, call.args);
  // The invocation refers to the local reader, so a handler must not keep either beyond its
  // return.
  return command->run(Invocation{reader, app, states, call.window});
}

bool Dispatcher::answer(const CommandCall& call, shell::App& app, const shell::StateRegistry& states,
                        WorkerLanes& lanes, Reply reply) const {
  const Command* command = find(call.name);
  if (command == nullptr) return false;
  if (command->lane == lane::kMainThread) {
    const auto reader = arg::Reader::for_command(command->name, call.args);
    reply(command->run(Invocation{reader, app, states, call.window}));
    return true;
  }
  // The worker owns copies of what the call lends: the page's message is
  // gone once this returns.
  std::optional<shell::Json> args;
  // A raw byte body leaves this empty, and the worker turns that back into the nullptr the reader
  // is given on the main thread.
  if (call.args != nullptr) args = *call.args;
  // Shared because two paths may need the reply: the queued work, and the refusal below if the
  // lane does not take it.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  // `app` and `states` are captured by reference and must outlive the queued work. `name` is only
  // a view, so the characters behind the table's names must stay alive too.
  Status queued = lanes.post(command->lane, [name = command->name, run = command->run, args = std::move(args),
                                             window = std::string(call.window), &app, &states, shared_reply] {
    Answer answer = make_error("réponse absente");
    try {
      const auto reader = arg::Reader::for_command(name, args ? &*args : nullptr);
      answer = run(Invocation{reader, app, states, window});
    } catch (const std::exception& error) {
      // Every call is answered, whatever a handler does.
      LOG_ERROR(log::kLibTarget, "commande en échec interne", {"command", std::string(name)}, {"err", error.what()});
      answer = make_error(std::string("erreur interne : ") + error.what());
    }
    (void)app.run_on_main_thread(
        [shared_reply, answer = std::move(answer)]() mutable { (*shared_reply)(std::move(answer)); });
  });
  if (!queued) (*shared_reply)(make_error(queued.error()));
  return true;
}

std::optional<Answer> invoke_handler(const CommandCall& call, shell::App& app, const shell::StateRegistry& states) {
  return linked_dispatcher().dispatch(call, app, states);
}

bool answer_command(const CommandCall& call, shell::App& app, const shell::StateRegistry& states, WorkerLanes& lanes,
                    Reply reply) {
  return linked_dispatcher().answer(call, app, states, lanes, std::move(reply));
}

const std::vector<std::string_view>& command_names() { return linked_dispatcher().names(); }

}  // namespace tolvek::commands
