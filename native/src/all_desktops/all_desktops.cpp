#include "all_desktops/all_desktops.h"

#include <thread>

#include "common/provided.h"

namespace tolvek::all_desktops {
namespace {

Provided<DesktopsSource>& handed_over() {
  static Provided<DesktopsSource> desktops("bureaux virtuels");
  return desktops;
}

Result<platform::VirtualDesktops*> process_desktops() {
  auto source = handed_over().get();
  if (!source) return make_error(source.error());
  return (*source)();
}

}  // namespace

void provide_desktops(DesktopsSource desktops) { handed_over().provide(std::move(desktops)); }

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
