/*
 * Takes the process from nothing to a running shell and back out. run_startup installs logging,
 * registers plugins and managed states, builds the configuration on a thread with a chosen stack
 * size, then builds the shell and runs its loop. The hooks given to the shell lead back here:
 * setup starts the SpeechMike listener, the tray and the desktop keeper, window closes become
 * hides, and page commands go to the dispatcher. What these steps share sits in the Spine, which
 * the hooks hold by reference, so it must outlive the shell.
 */
#include "app/startup.h"

#include <pthread.h>

#include <mutex>

#include "all_desktops/all_desktops.h"
#include "commands/dispatcher.h"
#include "commands/quit_flow.h"
#include "deep_text/commands.h"
#include "common/log.h"
#include "common/thread_name.h"
#include "hub_auth/commands.h"
#include "injector/paste.h"
#include "native_audio/commands.h"
#include "native_audio/state.h"
#include "plugins/autostart.h"
#include "plugins/global_shortcut.h"
#include "plugins/process.h"
#include "plugins/shell_open.h"
#include "plugins/store.h"
#include "plugins/updater.h"
#include "secret_store/token_store.h"
#include "speechmike/state.h"

namespace tolvek::app {

namespace {

constexpr std::string_view kSpeechMikeTarget = "velkaro_tolvek_lib::speechmike";
constexpr std::string_view kMainLabel = "main";
constexpr std::string_view kTrayMenuLog = "menu de la zone de notification";

// Lives on the stack of run_on_sized_thread and only borrows the body; the join there keeps both
// valid while the thread runs.
struct ThreadBody {
  std::string name;
  const std::function<void()>* body;
};

void* thread_entry(void* data) {
  auto* start = static_cast<ThreadBody*>(data);
  set_current_thread_name(start->name);
  (*start->body)();
  return nullptr;
}

}  // namespace

// Blocks until the body has returned, so the body may capture the caller's locals by reference. It
// uses pthreads directly because std::thread offers no way to choose a stack size. An error means
// the body never ran.
Status run_on_sized_thread(std::string_view name, size_t stack_bytes, const std::function<void()>& body) {
  const auto refused = [] { return make_error("unable to create thread with 8MiB stack"); };
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return refused();
  if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
    pthread_attr_destroy(&attr);
    return refused();
  }
  ThreadBody start{std::string(name), &body};
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, thread_entry, &start);
  // The attributes are read only during creation, so they can go at once, whether or not the
  // thread started.
  pthread_attr_destroy(&attr);
  if (created != 0) return refused();
  // Joining also makes everything the body wrote visible to the caller.
  pthread_join(thread, nullptr);
  return {};
}

namespace {

// The plugins are registered before the configuration is built; the
// updater reads its settings from it when a page first calls it.
struct BuiltContext {
  // Guards the pointer below, which run_startup sets once and updater_settings reads.
  std::mutex mutex;
  std::shared_ptr<const config::AppContext> context;
};

BuiltContext& built_context() {
  static BuiltContext holder;
  return holder;
}

// Handed to the updater service as a function, not called at registration, because the
// configuration does not exist yet at that point. A call that comes too early gets an error
// instead of a null dereference.
Result<plugins::UpdaterSettings> updater_settings() {
  auto& holder = built_context();
  std::lock_guard lock(holder.mutex);
  if (!holder.context) return make_error("configuration de l'application pas encore construite");
  return plugins::UpdaterSettings{holder.context->updater.endpoints, holder.context->updater.pubkey,
                                  holder.context->identity.version};
}

}  // namespace

// Lists the plugins in the order register_plugins installs them. The services are created inside
// the install functions, so building the list starts nothing.
std::vector<PluginSlot> plugin_slots(const ModuleBackends& backends) {
  // Each plugin brings its commands to the bridge's registry when it is
  // installed.
  platform::Files& files = backends.files;
  // These functions copy the factories and shared pointers they need but keep only a reference to
  // files, which must therefore outlive the plugins.
  return {
      {"global-shortcut",
       [hotkeys = backends.hotkeys](shell::PluginRegistry& r) {
         return plugins::install_global_shortcut_plugin(r, hotkeys);
       }},
      {"shell", [opener = backends.url_opener](
                    shell::PluginRegistry& r) { return plugins::install_shell_open_plugin(r, opener); }},
      {"store",
       [&files](shell::PluginRegistry& r) {
         return plugins::install_store_plugin(r, std::make_shared<plugins::StoreService>(files));
       }},
      {"autostart",
       [&files](shell::PluginRegistry& r) {
         return plugins::install_autostart_plugin(r, std::make_shared<plugins::AutostartService>(files));
       }},
      {"updater",
       [&files, http_client = backends.http_client](shell::PluginRegistry& r) {
         return plugins::install_updater_plugin(
             r, std::make_shared<plugins::UpdaterService>(updater_settings, files,
                                                          plugins::updater_deps(files, http_client)));
       }},
      {"process", [](shell::PluginRegistry& r) { return plugins::install_process_plugin(r); }},
  };
}

// Stops at the first plugin that fails and puts its slot name in front of the reason: a failure in
// the store plugin reads "module store : " and then the error.
Status register_plugins(shell::PluginRegistry& registry, const ModuleBackends& backends) {
  for (const auto& slot : plugin_slots(backends)) {
    if (auto status = slot.install(registry); !status)
      return make_error("module " + std::string(slot.name) + " : " + status.error());
  }
  return {};
}

void stop_captures_of_gone_pages(shell::PluginRegistry& plugins, shell::StateRegistry& states, WorkerLanes& workers) {
  // A page that reloads or crashes while it captures leaves no microphone
  // open. The stop runs on the captures' lane: behind a start that may wait
  // seconds for its microphone, which the main loop must not wait for, and
  // before whatever the window's next page asks of the captures. Once the
  // lanes have stopped it runs here.
  if (auto* audio = states.try_get<native_audio::NativeAudioState>())
    plugins.on_page_gone([audio, &workers](std::string_view window) {
      // The task may run after this callback has returned, so it takes its own copy of the window
      // label.
      auto stop = [audio, window = std::string(window)] { native_audio::stop_window_captures(*audio, window); };
      // The task is passed without std::move because it is still needed here when the lane refuses
      // it.
      if (!workers.post(commands::lane::kCapture, stop)) stop();
    });
}

// The order matters for one pair: the injector has to be managed before DeepText, whose
// construction looks it up in the registry. The first refusal ends the registration and is
// returned as it is.
Status register_managed_states(shell::StateRegistry& states, const ModuleBackends& backends) {
  if (auto s = states.manage<speechmike::SpeechMikeState>(); !s) return s;
  if (auto s = states.manage<native_audio::NativeAudioState>(backends.audio, backends.system_sound); !s) return s;
  if (auto s = states.manage<injector::Injector>(backends.paste); !s) return s;
  // The text edits share the injector's paste and its key turn.
  if (auto s = states.manage<deep_text::DeepText>(backends.deep_text, states.get<injector::Injector>()); !s) return s;
  if (auto s = states.manage<hub_auth::HubAuth>(backends.loopback_network); !s) return s;
  if (auto s = states.manage<all_desktops::AllDesktops>(backends.desktops); !s) return s;
  if (auto s = states.manage<secret_store::TokenStore>(backends.secrets); !s) return s;
  return {};
}

// Collects the start-up's side effects as replaceable functions, so that setup_hook names none of
// them directly. give_back_free_memory stays empty unless the caller fills it in, and make_hooks
// checks for that.
SetupActions setup_actions(const ModuleBackends& backends) {
  return SetupActions{
      .spawn_speechmike_listener =
          [&hid = backends.hid](shell::App& app, Receiver<speechmike::OutputReport> reports,
                                speechmike::SpeechMikeState& state) {
            return speechmike::spawn_speechmike_listener(app, std::move(reports), state, hid);
          },
      .make_tray = backends.make_tray,
      .pin_to_all_desktops = all_desktops::pin_to_all_desktops,
      .spawn_all_desktops_keeper = all_desktops::spawn_all_desktops_keeper,
      // An update installed by the previous run has now started: the copy
      // of the executable it replaced is no longer needed.
      .started =
          [&files = backends.files] {
            // Clean-up is best effort: without an executable path it is skipped, and a failed
            // removal is ignored, so neither can stop the start-up.
            if (auto executable = files.current_executable_path())
              (void)plugins::remove_update_rollback(files, *executable);
          },
      // The process's heaps are the real start-up's (run.cpp).
      .give_back_free_memory = {},
  };
}

// The first field of each entry is the id that on_menu_event compares, so a changed id must be
// changed there too. "sep" matches no branch.
std::vector<platform::TrayMenuItem> tray_menu_items() {
  return {
      {"show", "Afficher", true},
      {"toggle_rec", "Démarrer la dictée", true},
      // A disabled plain item, not a native separator.
      {"sep", "─────────", false},
      {"quit", "Quitter", true},
  };
}

void show_and_focus_main(shell::App& app) {
  shell::Window* main = app.window(kMainLabel);
  if (main == nullptr) return;
  (void)main->show();
  (void)main->set_focus();
}

// Ids without a branch are logged and otherwise ignored.
void on_menu_event(shell::App& app, std::string_view id) {
  // `make bench` times a stop from the tray from this line.
  LOG_DEBUG(log::kLibTarget, kTrayMenuLog, {"item", std::string(id)});
  if (id == "show") {
    show_and_focus_main(app);
  } else if (id == "quit") {
    // The documents save what they hold first; the flow ends the application.
    commands::application_quit().request(app);
  } else if (id == "toggle_rec") {
    // Without a main window the toggle is dropped rather than emitted.
    if (app.window(kMainLabel) == nullptr) return;
    (void)app.emit("tray-toggle-recording", shell::Json(nullptr));
  }
}

// Closing a window only hides it, so its page and state survive and the tray's "show" entry can
// bring the main window back. The application ends through the quit flow instead.
void window_event_hook(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close();
  (void)window.hide();
}

// Runs once the shell's App exists. Both states are looked up before anything starts, so a missing
// one fails without leaving a thread behind. Any error returned here abandons the remaining steps.
Status setup_hook(shell::App& app, Spine& spine) {
  auto* speechmike = spine.states.try_get<speechmike::SpeechMikeState>();
  if (speechmike == nullptr) return make_error("SpeechMikeState absent");
  const auto* all_desktops = spine.states.try_get<all_desktops::AllDesktops>();
  if (all_desktops == nullptr) return make_error("AllDesktops absent");

  auto [sender, receiver] = make_channel<speechmike::OutputReport>(0);
  // The sending end is stored in the managed state before the listener gets the receiving end, so
  // reports can be queued from the moment the thread exists.
  speechmike->sender.set(std::optional<Sender<speechmike::OutputReport>>(std::move(sender)));
  if (auto status = spine.actions.spawn_speechmike_listener(app, std::move(receiver), *speechmike); !status)
    return make_error("thread d'écoute SpeechMike impossible à démarrer : " + status.error());
  LOG_INFO(kSpeechMikeTarget, "SpeechMike : thread d'écoute HID démarré");

  // The tray shows this icon, so a configuration without pixels is refused before the tray is
  // requested.
  if (!spine.context || spine.context->default_window_icon.rgba.empty())
    return make_error("la configuration n'a pas d'icône de fenêtre par défaut");
  // The one icon of the application in the notification area: the
  // configuration's declaration and this menu are the same item.
  platform::TrayIconSpec spec;
  spec.image = spine.context->default_window_icon;
  spec.tooltip = spine.context->tray.tooltip.empty() ? "Velkaro Tolvek" : spine.context->tray.tooltip;
  spec.menu = tray_menu_items();
  // Both callbacks keep a reference to the app, which must stay valid as long as the tray can call
  // them.
  spec.on_activate = [&app] { show_and_focus_main(app); };
  spec.on_menu = [&app](const std::string& id) { on_menu_event(app, id); };
  // Calling an empty std::function would throw, so a missing factory becomes an ordinary error.
  if (!spine.actions.make_tray) return make_error("icône de la zone de notification indisponible");
  auto tray = spine.actions.make_tray(std::move(spec));
  if (!tray) return make_error(tray.error());
  // The spine owns the icon from here on, so it outlasts this hook; run() later reads its bus name
  // for a restart.
  spine.tray = std::move(*tray);

  // This pass runs at once. The keeper sleeps before each of its passes, so without this call the
  // floating windows would wait at least 350 ms to be pinned.
  spine.actions.pin_to_all_desktops(app, *all_desktops);
  spine.actions.spawn_all_desktops_keeper(app, *all_desktops);
  // Comes after every step that can fail, so a setup that stops earlier keeps the executable's
  // rollback copy.
  if (spine.actions.started) spine.actions.started();
  LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "préparation"});
  LOG_INFO(log::kLibTarget, "Velkaro Tolvek démarré avec succès");
  return {};
}

// The hooks refer to the spine instead of copying it, so they see the context and the tray even
// though both are filled in after this call.
shell::Hooks make_hooks(Spine& spine) {
  shell::Hooks hooks;
  hooks.setup = [&spine](shell::App& app) { return setup_hook(app, spine); };
  hooks.window_event = window_event_hook;
  hooks.pages_loaded = [&spine](shell::App&) {
    if (spine.actions.give_back_free_memory) spine.actions.give_back_free_memory();
  };
  // The reply is moved along with the call, which leaves the dispatcher responsible for answering
  // the page.
  hooks.command = [&spine](const shell::CommandRequest& request, shell::App& app, shell::CommandReply reply) {
    return commands::answer_command(commands::CommandCall{request.name, request.args, request.window_label}, app,
                                    spine.states, spine.workers, std::move(reply));
  };
  return hooks;
}

// Returns kStartFault for a failure before the shell is built, kLaunchFailed when building it
// fails, and otherwise the exit code of the main loop. Failures are written to err as well as
// ending the start-up, so they show even when logging could not be installed.
int run_startup(const StartupSteps& steps, const ModuleBackends& backends, Spine& spine, std::FILE* err) {
  if (!steps.install_logging || !steps.install_logging()) {
    std::fprintf(err, "Unable to install global subscriber\n");
    return kStartFault;
  }
  LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "journal"});

  shell::PluginRegistry plugins;
  // Plugins and states are complete before the shell is built, so no page can call a command whose
  // state is still missing.
  if (auto status = register_plugins(plugins, backends); !status) {
    std::fprintf(err, "%s\n", status.error().c_str());
    return kStartFault;
  }
  if (auto status = register_managed_states(spine.states, backends); !status) {
    std::fprintf(err, "%s\n", status.error().c_str());
    return kStartFault;
  }
  stop_captures_of_gone_pages(plugins, spine.states, spine.workers);
  shell::Hooks hooks = make_hooks(spine);
  // A page's navigation to another origin opens through the same launcher
  // as the shell-open plugin.
  hooks.open_externally = [opener = backends.url_opener](const std::string& url) { return opener->open(url); };

  // Stays empty until the thread has built something, which keeps a thread that could not start
  // apart from a configuration that could not be built.
  std::optional<Result<config::AppContext>> built;
  const auto started = run_on_sized_thread("context_creation_thread", steps.context_stack,
                                           [&] { built.emplace(steps.build_context()); });
  if (!started) {
    std::fprintf(err, "%s\n", started.error().c_str());
    return kStartFault;
  }
  if (!built || !built->ok()) {
    std::fprintf(err, "La construction de la configuration générée de l'application a échoué : %s\n",
                 built ? built->error().c_str() : "aucun résultat");
    return kStartFault;
  }
  // The spine, the updater's holder and the shell options all share this one immutable
  // configuration.
  spine.context = std::make_shared<const config::AppContext>(std::move(built->value()));
  {
    // Published before the shell is built, so the updater finds its settings by the time a page
    // can ask for them.
    std::lock_guard lock(built_context().mutex);
    built_context().context = spine.context;
  }
  LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "configuration"});

  // The plugins and hooks are moved away here; anything to be added to them has to come before
  // this line.
  shell::ShellOptions options{spine.context, std::move(hooks), std::move(plugins)};
  auto shell = steps.build_shell(std::move(options));
  if (!shell) {
    std::fprintf(err, "Erreur lors du lancement de Velkaro Tolvek : %s\n", shell.error().c_str());
    return kLaunchFailed;
  }
  // Blocks for as long as the application runs.
  const int code = (*shell)->run();
  // A command still running on a worker finishes while the shell it answers
  // through exists; its answer finds the loop gone.
  spine.workers.stop();
  return code;
}

}  // namespace tolvek::app
