/*
 * Ties the process's desktop service to the pinning pass and to its keeper thread. The keeper
 * holds the service by reference and posts the same pass that a direct call runs.
 */
#include "all_desktops/all_desktops.h"

#include <thread>

namespace tolvek::all_desktops {

void pin_to_all_desktops(shell::App& app, const AllDesktops& all_desktops) {
  pin_floating_windows(app, all_desktops.desktops);
}

void spawn_all_desktops_keeper(shell::App& app, const AllDesktops& all_desktops) {
  spawn_keeper(app, KeeperHooks{
                        [](std::chrono::milliseconds period) {
                          std::this_thread::sleep_for(period);
                          // Answering true each time keeps the keeper looping until the process
                          // ends.
                          return true;
                        },
                        [&all_desktops](shell::App& main_app) { pin_to_all_desktops(main_app, all_desktops); },
                    });
}

}  // namespace tolvek::all_desktops
