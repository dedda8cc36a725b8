#pragma once
// pin_floating_windows_to_all_desktops as the dispatcher reaches it.

#include <functional>

#include "all_desktops/all_desktops.h"
#include "common/result.h"
#include "shell/app.h"
#include "shell/command.h"

namespace tolvek::all_desktops {

// The function behind the command, over the managed AllDesktops; tests hand
// the table a double.
struct CommandFunctions {
  // Main thread only; never fails to its caller.
  std::function<void(shell::App&, const AllDesktops&)> pin_to_all_desktops = all_desktops::pin_to_all_desktops;
};

// pin_floating_windows_to_all_desktops.
commands::CommandTable command_table(CommandFunctions functions = {});

// Runs `pin` on the main thread through the shell and waits for it: at once
// when called on the main thread, after the event loop ran it otherwise.
// Answers null, the shell's error text when the task cannot be handed over,
// or "receiving on a closed channel" when the task was dropped unrun.
Result<shell::Json> pin_on_main_thread(shell::App& app, std::function<void(shell::App&)> pin);

}  // namespace tolvek::all_desktops
