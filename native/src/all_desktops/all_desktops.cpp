#include "all_desktops/all_desktops.h"

#include <thread>

#include "all_desktops/pinning.h"

namespace tolvek::all_desktops {
namespace {

// One display connection for the life of the process, opened on the main
// thread when a window first needs it. It is never closed: a pass may still
// be queued while the process exits. A failed open is tried again next pass.
Result<platform::VirtualDesktops*> process_desktops() {
  static platform::VirtualDesktops* opened = nullptr;
  if (opened == nullptr) {
    auto made = platform::open_virtual_desktops();
    if (!made) return make_error(made.error());
    opened = made->release();
  }
  return opened;
}

}  // namespace

void pin_to_all_desktops(shell::App& app) { pin_floating_windows(app, process_desktops); }

void spawn_all_desktops_keeper(shell::App& app) {
  spawn_keeper(app, KeeperHooks{
                        [](std::chrono::milliseconds period) {
                          std::this_thread::sleep_for(period);
                          return true;
                        },
                        [](shell::App& main_app) { pin_to_all_desktops(main_app); },
                    });
}

}  // namespace tolvek::all_desktops
