#pragma once
// The pass that keeps the floating windows on every desktop, and the keeper
// that repeats it, with their collaborators passed in.

#include <chrono>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "platform/virtual_desktops.h"
#include "shell/app.h"

namespace tolvek::all_desktops {

inline constexpr std::string_view kLogTarget = "velkaro_tolvek_lib::all_desktops";
inline constexpr std::string_view kWindowLogTarget = "velkaro_tolvek_lib::all_desktops::win";
inline constexpr std::string_view kKeeperThreadName = "tolvek-all-desktops";
inline constexpr std::chrono::milliseconds kKeeperPeriod{350};

// Hands out the desktop service, opening it on first use; asked only once a
// window with a native handle needs it. Main thread only.
using DesktopsSource = std::function<Result<platform::VirtualDesktops*>()>;

// One pass over "ambient-widget" then "overlay". Main thread only. Every
// failure is a DEBUG line (or, for the widget's focus model, skipped) and the
// pass goes on.
void pin_floating_windows(shell::App& app, const DesktopsSource& desktops);

struct KeeperHooks {
  // Waits one period. Answers false to end the loop; the process keeper
  // never does, tests do.
  std::function<bool(std::chrono::milliseconds)> sleep;
  // The pass, run on the main thread.
  std::function<void(shell::App&)> pass;
};

// The keeper thread's body: wait a period, post the pass to the main thread,
// again. A post that fails is ignored; the keeper never waits for the pass.
void all_desktops_keeper_loop(shell::App& app, const KeeperHooks& hooks);

// Starts the loop on the detached thread "tolvek-all-desktops". A thread that
// cannot be started is not reported.
void spawn_keeper(shell::App& app, KeeperHooks hooks);

}  // namespace tolvek::all_desktops
