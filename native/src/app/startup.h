#pragma once
// The host's spine: from the process entry to the running event loop, and
// the few things the host does by itself afterwards (close requests, the
// tray icon and its menu).

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "all_desktops/all_desktops.h"
#include "app/module_backends.h"
#include "common/result.h"
#include "common/worker_lanes.h"
#include "config/context.h"
#include "platform/tray.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/hooks.h"
#include "shell/managed_state.h"
#include "shell/shell.h"
#include "speechmike/listener.h"

namespace tolvek::app {

// Performs the start-up and runs the event loop; ends the process with the
// exit code (it never returns).
[[noreturn]] void run();

// Exit code of a start that stops on a programming or configuration fault.
inline constexpr int kStartFault = 101;
// Exit code when the application cannot be built or its set-up fails.
inline constexpr int kLaunchFailed = 1;

inline constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `body` on a new thread named `name` with a stack of `stack_bytes`
// and waits for it. Fails, without running it, when the thread cannot be
// created.
Status run_on_sized_thread(std::string_view name, size_t stack_bytes, const std::function<void()>& body);

// The shell's plugins, in the order they are registered, over `backends`.
struct PluginSlot {
  std::string_view name;
  std::function<Status(shell::PluginRegistry&)> install;
};
std::vector<PluginSlot> plugin_slots(const ModuleBackends& backends);
Status register_plugins(shell::PluginRegistry& registry, const ModuleBackends& backends);
// The pages' page-gone hook stops the native captures of that window.
void stop_captures_of_gone_pages(shell::PluginRegistry& plugins, shell::StateRegistry& states, WorkerLanes& workers);

// Every module object the commands and the set-up hook reach, each built
// over the facilities of `backends` it uses: SpeechMikeState,
// NativeAudioState, Injector, DeepText (over that Injector), HubAuth,
// AllDesktops, TokenStore, in this order.
Status register_managed_states(shell::StateRegistry& states, const ModuleBackends& backends);

// The tray menu, in order.
std::vector<platform::TrayMenuItem> tray_menu_items();

// What the set-up hook starts in the world; tests replace them.
struct SetupActions {
  std::function<Status(shell::App&, Receiver<speechmike::OutputReport>, speechmike::SpeechMikeState&)>
      spawn_speechmike_listener;
  TrayFactory make_tray;
  std::function<void(shell::App&, const all_desktops::AllDesktops&)> pin_to_all_desktops;
  std::function<void(shell::App&, const all_desktops::AllDesktops&)> spawn_all_desktops_keeper;
  // Last, once everything above is in place: the executable has started.
  std::function<void()> started;
  // Once every window's page has loaded: the memory the start-up freed goes
  // back to the system.
  std::function<void()> give_back_free_memory;
};
// The application's: the listener on the HID library of `backends`, its
// tray, the pinning of all_desktops, and once started the removal of the
// copy of the executable an update replaced.
SetupActions setup_actions(const ModuleBackends& backends);

// What the hooks share. Lives from start-up to the end of the process.
struct Spine {
  shell::StateRegistry states;
  std::shared_ptr<const config::AppContext> context;  // set once built
  SetupActions actions;
  std::unique_ptr<platform::TrayIcon> tray;  // kept until the process ends
  // The threads of the commands that may wait; stopped once the loop ends.
  WorkerLanes workers;
};

// The set-up hook: report channel, SpeechMike listener, tray icon,
// pinning and its keeper.
Status setup_hook(shell::App& app, Spine& spine);
// Close requests of every window hide it instead.
void window_event_hook(shell::Window& window, shell::WindowEvent& event);
// A left click on the tray icon, and the menu item `show`.
void show_and_focus_main(shell::App& app);
void on_menu_event(shell::App& app, std::string_view id);

shell::Hooks make_hooks(Spine& spine);

// The steps of start-up that touch the world; tests replace them.
struct StartupSteps {
  std::function<bool()> install_logging;
  std::function<Result<config::AppContext>()> build_context;
  std::function<Result<std::unique_ptr<shell::Shell>>(shell::ShellOptions)> build_shell;
  size_t context_stack = kContextThreadStack;
};

// Start-up in order: logging, plugins, the module objects (managed state), hooks, the configuration on its own
// thread, build, run. Answers the exit code; failure texts go to `err`.
int run_startup(const StartupSteps& steps, const ModuleBackends& backends, Spine& spine, std::FILE* err);

}  // namespace tolvek::app
