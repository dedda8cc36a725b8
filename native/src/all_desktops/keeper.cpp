#include <system_error>
#include <thread>

#include "all_desktops/pinning.h"
#include "common/thread_name.h"

namespace tolvek::all_desktops {

void all_desktops_keeper_loop(shell::App& app, const KeeperHooks& hooks) {
  while (hooks.sleep(kKeeperPeriod)) {
    // Passes that queue up while the main thread is busy run back to back;
    // each is idempotent, so there is nothing to coalesce.
    (void)app.run_on_main_thread([&app, pass = hooks.pass] { pass(app); });
  }
}

void spawn_keeper(shell::App& app, KeeperHooks hooks) {
  try {
    std::thread([&app, hooks = std::move(hooks)] {
      set_current_thread_name(kKeeperThreadName);
      all_desktops_keeper_loop(app, hooks);
    }).detach();
  } catch (const std::system_error&) {
    // Without the keeper, pinning still happens at start and on command.
  }
}

}  // namespace tolvek::all_desktops
