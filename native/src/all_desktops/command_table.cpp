/*
 * Turns the page command into a pinning pass on the main thread and blocks the calling thread
 * until that pass has run or been dropped.
 */
#include "all_desktops/command_table.h"

#include <optional>
#include <variant>

#include "common/channel.h"

namespace tolvek::all_desktops {

Result<shell::Json> pin_on_main_thread(shell::App& app, std::function<void(shell::App&)> pin) {
  using Done = std::monostate;
  // The one buffered slot matters when the task runs inside run_on_main_thread: its signal waits
  // there until recv is reached.
  auto [done_sender, done] = make_channel<Done>(1);
  // The task owns the only sender: if the shell drops it without running it,
  // the wait below ends instead of hanging.
  auto task = [&app, pin = std::move(pin), sender = std::optional(std::move(done_sender))]() mutable {
    pin(app);
    if (sender) {
      sender->try_send(Done{});
      sender.reset();
    }
  };
  if (Status handed = app.run_on_main_thread(std::move(task)); !handed) return make_error(handed.error());
  if (!done.recv()) return make_error("receiving on a closed channel");
  return shell::Json(nullptr);
}

commands::CommandTable command_table(CommandFunctions functions) {
  return {
      {"pin_floating_windows_to_all_desktops",
       [pin = std::move(functions.pin_to_all_desktops)](const commands::Invocation& in) -> commands::Answer {
         auto all_desktops = in.state<AllDesktops>();
         if (!all_desktops) return make_error(all_desktops.error());
         // Capturing by reference holds because pin_on_main_thread returns only after the task has
         // run or been destroyed.
         return pin_on_main_thread(in.app, [&pin, &desktops = **all_desktops](shell::App& app) { pin(app, desktops); });
       }},
  };
}

}  // namespace tolvek::all_desktops
