#pragma once
#include <functional>

#include "common/result.h"
#include "shell/app.h"

namespace tolvek::commands {

// Runs `pin` on the main thread through the shell and waits for it: at once
// when called on the main thread, after the event loop ran it otherwise.
// Answers null, the shell's error text when the task cannot be handed over,
// or "receiving on a closed channel" when the task was dropped unrun.
Result<shell::Json> pin_on_main_thread(shell::App& app, std::function<void(shell::App&)> pin);

}  // namespace tolvek::commands
