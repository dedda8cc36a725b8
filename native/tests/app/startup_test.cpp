/*
 * Runs the application's start-up and its set-up hook with fakes in place of the system's
 * facilities. The first fixture drives the start-up through replaceable steps that record their
 * names, so a test can break one step and see which ones ran, what was written to the error stream
 * and which exit code came back. The second calls the hook directly with recorded actions, then
 * works the tray callbacks it produced. Other tests reach plugins and commands through what the
 * start-up handed to the shell, and look for the effects in the fakes.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "commands/dispatcher.h"
#include "commands/quit_flow.h"
#include "deep_text/commands.h"
#include "hub_auth/commands.h"
#include "injector/commands.h"
#include "native_audio/state.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_audio.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_hid.h"
#include "platform/fake/fake_input.h"
#include "platform/fake/fake_loopback.h"
#include "platform/fake/fake_secret_service.h"
#include "platform/fake/fake_url_opener.h"
#include "secret_store/commands.h"
#include "speechmike/state.h"

namespace tolvek::app {
namespace {

// Captures what the start-up writes to standard error.
struct ErrorStream {
  // Declared before the stream, whose opening receives the addresses of both fields: initialised
  // after it, they would overwrite what it stored there.
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  // Closing comes first, as it still writes to the buffer; the buffer then belongs to the caller
  // and has to be freed.
  ~ErrorStream() {
    std::fclose(file);
    std::free(data);
  }
  std::string text() {
    // The buffer and its size are only up to date after a flush.
    std::fflush(file);
    return std::string(data, size);
  }
};

// The smallest context the set-up accepts: a one-pixel icon needs exactly four RGBA bytes, and an
// empty icon would stop the set-up hook.
config::AppContext small_context() {
  config::AppContext context;
  context.identity.product_name = "Velkaro Tolvek";
  context.tray.tooltip = "Velkaro Tolvek";
  context.default_window_icon = {1, 1, {1, 2, 3, 4}};
  return context;
}

// Every module's facilities as fakes.
struct FakeBackends {
  fake::FakeHidWorld hid;
  fake::FakeClipboard clipboard;
  fake::FakeAccessibility accessibility;
  // Shared with each simulated input opened below, so the events survive the input object that
  // produced them.
  std::shared_ptr<fake::InputJournal> keys = std::make_shared<fake::InputJournal>();
  fake::FakeLoopbackNetwork network;
  fake::FakeSecretService secrets;
  fake::FakeFiles files;
  std::shared_ptr<fake::FakeUrlOpener> url_opener = std::make_shared<fake::FakeUrlOpener>();
  // Declared last because its initialisers use the members above, which are built in declaration
  // order.
  ModuleBackends modules{
      .audio = std::make_shared<fake::FakeAudioBackend>(),
      .system_sound = std::make_shared<fake::FakeLoopbackSource>(),
      .hid = hid,
      .paste = {.clipboard = &clipboard,
                .open_input = [keys = keys]() -> Result<std::unique_ptr<platform::InputSimulation>> {
                  // A new input for each opening, all writing to the one journal that the tests
                  // read.
                  return std::unique_ptr<platform::InputSimulation>(std::make_unique<fake::FakeInput>(keys));
                }},
      .deep_text = {.accessibility = &accessibility,
                    .open_input = [keys = keys]() -> Result<std::unique_ptr<platform::InputSimulation>> {
                      return std::unique_ptr<platform::InputSimulation>(std::make_unique<fake::FakeInput>(keys));
                    }},
      .loopback_network = network,
      .secrets = secrets,
      .desktops = {},
      .hotkeys = {},
      .url_opener = url_opener,
      .files = files,
      .http_client = {},
      .make_tray = {},
  };
};

// A shell whose loop ends at once with a chosen code, so that the start-up returns to the test.
class StubShell : public shell::Shell {
 public:
  explicit StubShell(int code) : code_(code) {}
  shell::App& app() override { return app_; }
  int run() override { return code_; }

 private:
  fake::FakeApp app_;
  int code_;
};

// The steps all succeed by default. A test replaces the one it wants to fail and reads steps_run
// to see how far the start went.
struct StartupFixture : ::testing::Test {
  // Declared before the spine and so destroyed after it: the states built over these fakes go
  // first.
  FakeBackends backends;
  Spine spine;
  ErrorStream err;
  std::vector<std::string> steps_run;
  // Stays empty until the shell is built, which also tells a test that the start never got that
  // far.
  std::optional<shell::ShellOptions> shell_options;
  StartupSteps steps;

  // One microphone, the default, for the captures' cases.
  void plug_in_a_microphone() {
    // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    auto audio = std::dynamic_pointer_cast<fake::FakeAudioBackend>(backends.modules.audio);
    ASSERT_NE(audio, nullptr);
    fake::FakeMicrophone microphone;
    microphone.name = "Micro interne";
    audio->devices = {microphone};
    // An index into the device list above.
    audio->default_device = 0;
  }

  StartupFixture() {
    steps.install_logging = [this] {
      steps_run.push_back("logging");
      return true;
    };
    steps.build_context = [this]() -> Result<config::AppContext> {
      steps_run.push_back("context");
      return small_context();
    };
    steps.build_shell = [this](shell::ShellOptions options) -> Result<std::unique_ptr<shell::Shell>> {
      steps_run.push_back("shell");
      // Keeps the hooks and plugins meant for the shell, so that tests can call them without a
      // real one.
      shell_options = std::move(options);
      return std::unique_ptr<shell::Shell>(std::make_unique<StubShell>(0));
    };
  }
};

// The states must be registered and every hook set by the time the shell is built. The context
// pointer is compared, not its content: shell and spine share one object.
TEST_F(StartupFixture, RunsInOrderAndAnswersTheLoopsExitCode) {
  EXPECT_EQ(run_startup(steps, backends.modules, spine, err.file), 0);
  EXPECT_EQ(steps_run, (std::vector<std::string>{"logging", "context", "shell"}));
  EXPECT_NE(spine.states.try_get<speechmike::SpeechMikeState>(), nullptr);
  EXPECT_NE(spine.states.try_get<native_audio::NativeAudioState>(), nullptr);
  ASSERT_TRUE(shell_options.has_value());
  EXPECT_EQ(shell_options->context.get(), spine.context.get());
  EXPECT_TRUE(shell_options->hooks.setup && shell_options->hooks.window_event && shell_options->hooks.command);
  EXPECT_EQ(err.text(), "");
}

// Calls the plugins as a page would, then looks in the fakes for the result; this proves that the
// handed-over facilities are used and not others.
TEST_F(StartupFixture, ThePluginsWorkOnTheFacilitiesHandedOver) {
  ASSERT_EQ(run_startup(steps, backends.modules, spine, err.file), 0);
  ASSERT_TRUE(shell_options.has_value());
  fake::FakeApp app;
  const shell::Caller caller{"main", "tolvek://localhost/"};
  const auto call = [&](std::string_view module, std::string_view command, shell::Json args) {
    // The lookup can find nothing. The expectation does not end the lambda, so the return below
    // tests the pointer again before using it.
    const auto* handler = shell_options->plugins.find(module, command);
    EXPECT_NE(handler, nullptr) << module << "|" << command;
    return handler ? (*handler)(shell::PluginCall{command, args, caller, app}) : make_error("absent");
  };

  ASSERT_TRUE(call("store", "load", {{"path", "reglages.json"}}).ok());
  EXPECT_TRUE(backends.files.exists(backends.files.data_home + "/com.velkaro.tolvek/key-value-store"));
  ASSERT_TRUE(call("autostart", "enable", shell::Json::object()).ok());
  EXPECT_TRUE(backends.files.exists(backends.files.config_home + "/autostart/com.velkaro.tolvek.desktop"));
  ASSERT_TRUE(call("shell", "open", {{"path", "https://velkaro.fr/aide"}}).ok());
  // A page's navigation to another origin goes to the same opener.
  ASSERT_TRUE(shell_options->hooks.open_externally);
  ASSERT_TRUE(shell_options->hooks.open_externally("mailto:aide@velkaro.fr").ok());
  EXPECT_EQ(backends.url_opener->opened,
            (std::vector<std::string>{"https://velkaro.fr/aide", "mailto:aide@velkaro.fr"}));
  // A refusal by the opener must come back to the caller and not be swallowed.
  backends.url_opener->fail = true;
  EXPECT_FALSE(shell_options->hooks.open_externally("mailto:aide@velkaro.fr").ok());
  const auto* state = spine.states.try_get<native_audio::NativeAudioState>();
  ASSERT_NE(state, nullptr);
  // Pointer equality: the state holds the very objects handed over.
  EXPECT_EQ(state->audio_backend, backends.modules.audio);
  EXPECT_EQ(state->loopback_source, backends.modules.system_sound);
}

// Two windows start a capture under the same owner name. The window's label is put in front,
// giving "main/ambient" and "ambient-widget/ambient", so the two do not collide and a page that
// goes away ends only its own.
TEST_F(StartupFixture, ACaptureBelongsToItsWindowAndThatWindowsPageGoingAwayStopsIt) {
  ASSERT_NO_FATAL_FAILURE(plug_in_a_microphone());
  ASSERT_EQ(run_startup(steps, backends.modules, spine, err.file), 0);
  ASSERT_TRUE(shell_options.has_value());
  fake::FakeApp app;
  // The application's loop, and with it the worker lanes, has ended here:
  // the command runs on this thread, as its lane would run it.
  const auto start = [&](std::string_view window) {
    // The same owner for both windows, on purpose.
    const shell::Json args{{"owner", "ambient"}};
    return commands::invoke_handler(commands::CommandCall{"start_native_capture", &args, window}, app, spine.states);
  };
  auto* state = spine.states.try_get<native_audio::NativeAudioState>();
  ASSERT_NE(state, nullptr);
  const auto first = start("main");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->ok()) << first->error();
  ASSERT_TRUE(start("ambient-widget").value().ok());
  // The list does not follow the order of starting: main began first and comes second.
  EXPECT_EQ(state->owners(), (std::vector<std::string>{"ambient-widget/ambient", "main/ambient"}));
  shell_options->plugins.page_gone("main");
  EXPECT_EQ(state->owners(), std::vector<std::string>{"ambient-widget/ambient"});
  shell_options->plugins.page_gone("ambient-widget");
  EXPECT_TRUE(state->owners().empty());
  // The microphone closes once the last capture is gone.
  EXPECT_FALSE(state->microphone_open());
}

// A start waiting for its microphone holds the captures' lock for up to its
// open time-out. The stop of a gone page then waits its turn on the
// captures' lane: the main loop, which calls the hook, goes on at once.
TEST_F(StartupFixture, AGonePagesStopWaitsOnTheCapturesLaneNotOnTheMainLoop) {
  using namespace std::chrono_literals;
  ASSERT_NO_FATAL_FAILURE(plug_in_a_microphone());
  ASSERT_EQ(run_startup(steps, backends.modules, spine, err.file), 0);
  fake::FakeApp app;
  const shell::Json args{{"owner", "ambient"}};
  ASSERT_TRUE(commands::invoke_handler(commands::CommandCall{"start_native_capture", &args, "main"}, app, spine.states)
                  .value()
                  .ok());
  auto* state = spine.states.try_get<native_audio::NativeAudioState>();
  ASSERT_NE(state, nullptr);

  // A registry and lanes of the test's own, with live workers: those of the start-up ended with
  // its loop.
  shell::PluginRegistry plugins;
  WorkerLanes lanes;
  stop_captures_of_gone_pages(plugins, spine.states, lanes);
  std::promise<void> locked;
  std::promise<void> release;
  auto released = release.get_future();
  // Occupies the captures' lane while holding the captures' lock, as a start waiting for its
  // microphone would.
  ASSERT_TRUE(lanes.post(commands::lane::kCapture, [&] {
    const std::lock_guard opening(state->mutex);
    locked.set_value();
    released.wait();
  }));
  // Goes on only when the lock is really held; otherwise the stop could run first and the test
  // would show nothing.
  locked.get_future().wait();
  // Called from another thread, so that a blocking hook makes the test fail rather than hang.
  auto gone = std::async(std::launch::async, [&] { plugins.page_gone("main"); });
  const bool returned = gone.wait_for(2s) == std::future_status::ready;
  // Released before the wait below: a hook that did block would be waiting for this lock, and
  // neither side would ever move on.
  release.set_value();
  gone.wait();
  EXPECT_TRUE(returned) << "the hook waited for the captures' lock";
  // The stop runs on the lane some time after the release, so its effect is polled for, with a
  // limit of ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!state->owners().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(state->owners().empty());
  lanes.stop();
  EXPECT_FALSE(state->microphone_open());
}

// Sends commands through the dispatcher and checks the fakes behind them, as proof that the states
// were built over the facilities handed to the start-up.
TEST_F(StartupFixture, TheCommandsReachTheModulesOverTheFacilitiesHandedOver) {
  ASSERT_EQ(run_startup(steps, backends.modules, spine, err.file), 0);
  fake::FakeApp app;
  const auto call = [&](std::string_view name, const shell::Json& args) {
    auto answer = commands::invoke_handler(commands::CommandCall{name, &args, "main"}, app, spine.states);
    EXPECT_TRUE(answer.has_value()) << name;
    // The answer is tested before each use, since the expectation above does not stop the lambda.
    EXPECT_TRUE(answer && answer->ok()) << name << ": " << (answer && !answer->ok() ? answer->error() : "");
  };
  call("inject_text", {{"text", "Bonjour"}});
  // The injected text goes by way of the clipboard, together with a key chord that begins with
  // ctrl.
  EXPECT_EQ(backends.keys->events.front(), "down ctrl");
  EXPECT_NE(std::find(backends.clipboard.calls.begin(), backends.clipboard.calls.end(), "set_text"),
            backends.clipboard.calls.end());
  call("auth_tokens_store", {{"accessToken", "accès"}, {"refreshToken", "rafraîchi"}});
  // Both tokens are stored together as a single secret.
  EXPECT_EQ(backends.secrets.items.size(), 1u);
  EXPECT_NE(spine.states.try_get<deep_text::DeepText>(), nullptr);
  EXPECT_NE(spine.states.try_get<hub_auth::HubAuth>(), nullptr);
  EXPECT_NE(spine.states.try_get<all_desktops::AllDesktops>(), nullptr);
}

// Calls the action directly, without a set-up hook. Both files exist beforehand, so the test also
// shows that only the one with the ".rollback" suffix is removed.
TEST_F(StartupFixture, OnceStartedTheCopyOfTheReplacedExecutableGoesAndTheExecutableStays) {
  const std::string executable = backends.files.executable.value();
  backends.files.put(executable, "nouvelle version", 0755);
  backends.files.put(executable + ".rollback", "version précédente", 0755);
  const SetupActions actions = setup_actions(backends.modules);
  ASSERT_TRUE(actions.started);
  actions.started();
  EXPECT_FALSE(backends.files.exists(executable + ".rollback"));
  EXPECT_EQ(backends.files.content(executable), "nouvelle version");
}

// The replacement does not record itself, so an empty list means that neither the context nor the
// shell step was reached.
TEST_F(StartupFixture, LoggerAlreadyInstalledStopsTheStart) {
  steps.install_logging = [] { return false; };
  EXPECT_EQ(run_startup(steps, backends.modules, spine, err.file), kStartFault);
  EXPECT_EQ(err.text(), "Unable to install global subscriber\n");
  EXPECT_TRUE(steps_run.empty());
}

// Registering the state beforehand makes the start-up's own registration fail. The list of steps
// then places registration after logging and before the context.
TEST_F(StartupFixture, StateRegisteredTwiceStopsTheStartBeforeTheConfiguration) {
  ASSERT_TRUE(spine.states.manage<speechmike::SpeechMikeState>().ok());
  EXPECT_EQ(run_startup(steps, backends.modules, spine, err.file), kStartFault);
  EXPECT_EQ(steps_run, std::vector<std::string>{"logging"});
  EXPECT_NE(err.text(), "");
}

TEST_F(StartupFixture, ConfigurationFailureExitsWith101BeforeAnyWindow) {
  steps.build_context = []() -> Result<config::AppContext> { return make_error("version illisible"); };
  EXPECT_EQ(run_startup(steps, backends.modules, spine, err.file), 101);
  const std::string text = err.text();
  EXPECT_NE(text.find("version illisible"), std::string::npos);
  // The first line break being the last character means that the message is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  EXPECT_FALSE(shell_options.has_value());
}

TEST_F(StartupFixture, ConfigurationThreadThatCannotStartStopsTheStart) {
  // Two to the power 62 bytes, far beyond any address space, so that creating the thread fails for
  // certain. The context step then never runs, as it has no thread to run on.
  steps.context_stack = size_t(1) << 62;  // no system gives a thread this stack
  EXPECT_EQ(run_startup(steps, backends.modules, spine, err.file), kStartFault);
  EXPECT_EQ(err.text(), "unable to create thread with 8MiB stack\n");
  EXPECT_EQ(steps_run, std::vector<std::string>{"logging"});
}

// The shell's own error is appended to the launch message, and the exit code differs from that of
// the earlier faults.
TEST_F(StartupFixture, ShellThatCannotBuildReportsTheLaunchError) {
  steps.build_shell = [](shell::ShellOptions) -> Result<std::unique_ptr<shell::Shell>> {
    return make_error("impossible d'ouvrir l'affichage (DISPLAY)");
  };
  EXPECT_EQ(run_startup(steps, backends.modules, spine, err.file), kLaunchFailed);
  EXPECT_EQ(err.text(), "Erreur lors du lancement de Velkaro Tolvek : impossible d'ouvrir l'affichage (DISPLAY)\n");
}

TEST(ContextThread, RunsOnItsOwnThreadWithTheStackAskedFor) {
  size_t stack = 0;
  bool other_thread = false;
  char name[16] = {};
  // Taken before the call, to be compared with the id seen inside it.
  const pthread_t caller = pthread_self();
  // The body writes to locals of this test, which are read right after the call, so the call must
  // not return before the body has ended.
  ASSERT_TRUE(run_on_sized_thread("context_creation_thread", kContextThreadStack, [&] {
                other_thread = !pthread_equal(pthread_self(), caller);
                pthread_attr_t attr;
                // Asks for the attributes of the running thread, hence the stack it really got and
                // not the one requested.
                pthread_getattr_np(pthread_self(), &attr);
                pthread_attr_getstacksize(&attr, &stack);
                pthread_attr_destroy(&attr);
                pthread_getname_np(pthread_self(), name, sizeof name);
              }).ok());
  EXPECT_TRUE(other_thread);
  // At least, not exactly: the system may round the size up.
  EXPECT_GE(stack, kContextThreadStack);
  // The name is cut to the 15 characters that fit in the buffer beside the terminator.
  EXPECT_STREQ(name, "context_creatio");
}

// The set-up hook against a fake shell, a fake tray and recorded actions.
struct SetupFixture : ::testing::Test {
  // Declared first, so the fakes outlive the states registered over them.
  FakeBackends backends;
  fake::FakeApp app;
  // A reference to a window held by the application above, which must therefore be declared first.
  fake::FakeWindow& main = app.add_window("main");
  Spine spine;
  std::vector<std::string> order;
  std::optional<platform::TrayIconSpec> tray_spec;
  // Keeps the receiving end alive, so that a test can read what the state's sender queues.
  std::optional<Receiver<speechmike::OutputReport>> listener_reports;

  struct NullTray : platform::TrayIcon {
    std::string bus_name() const override { return ":1.1"; }
    std::string object_path() const override { return "/StatusNotifierItem"; }
  };

  SetupFixture() {
    // The hook works on states that must already be registered. This is EXPECT because a fatal
    // assertion cannot be used in a constructor.
    EXPECT_TRUE(register_managed_states(spine.states, backends.modules).ok());
    spine.context = std::make_shared<const config::AppContext>(small_context());
    // From here on each action only records its name and, where useful, what it was given; no
    // thread or tray is created.
    spine.actions.spawn_speechmike_listener = [this](shell::App&, Receiver<speechmike::OutputReport> reports,
                                                     speechmike::SpeechMikeState&) -> Status {
      order.push_back("listener");
      listener_reports.emplace(std::move(reports));
      return {};
    };
    spine.actions.make_tray = [this](platform::TrayIconSpec spec) -> Result<std::unique_ptr<platform::TrayIcon>> {
      order.push_back("tray");
      tray_spec = std::move(spec);
      return std::unique_ptr<platform::TrayIcon>(std::make_unique<NullTray>());
    };
    spine.actions.pin_to_all_desktops = [this](shell::App&, const all_desktops::AllDesktops&) {
      order.push_back("pin");
    };
    spine.actions.spawn_all_desktops_keeper = [this](shell::App&, const all_desktops::AllDesktops&) {
      order.push_back("keeper");
    };
    spine.actions.started = [this] { order.push_back("started"); };
  }
};

// The listener comes first and the started action last, so that last one runs only after
// everything before it has succeeded.
TEST_F(SetupFixture, WiresTheReportChannelThenTrayThenPinning) {
  ASSERT_TRUE(setup_hook(app, spine).ok());
  EXPECT_EQ(order, (std::vector<std::string>{"listener", "tray", "pin", "keeper", "started"}));
  EXPECT_NE(spine.tray, nullptr);

  // What a command queues on the state's sender reaches the listener.
  auto& state = spine.states.get<speechmike::SpeechMikeState>();
  // The sender is optional and empty until the hook stores it, so it is tested before use, inside
  // the lock.
  ASSERT_TRUE(state.sender.with([](auto& sender) { return sender && sender->try_send({2, 1}); }));
  ASSERT_TRUE(listener_reports.has_value());
  EXPECT_EQ(listener_reports->try_recv(), (std::optional<speechmike::OutputReport>{{2, 1}}));

  ASSERT_TRUE(tray_spec.has_value());
  EXPECT_EQ(tray_spec->tooltip, "Velkaro Tolvek");
  EXPECT_EQ(tray_spec->image.rgba, spine.context->default_window_icon.rgba);
  // Fatal, because the loop below indexes four entries.
  ASSERT_EQ(tray_spec->menu.size(), 4u);
  // Identifier, label and enabled flag. The separator is an ordinary entry that is disabled, so
  // the menu needs no special kind for it.
  const std::tuple<const char*, const char*, bool> items[] = {
      {"show", "Afficher", true},
      {"toggle_rec", "Démarrer la dictée", true},
      {"sep", "─────────", false},
      {"quit", "Quitter", true},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tray_spec->menu[i].id, std::get<0>(items[i]));
    EXPECT_EQ(tray_spec->menu[i].label, std::get<1>(items[i]));
    EXPECT_EQ(tray_spec->menu[i].enabled, std::get<2>(items[i]));
  }
}

// The tray fails after the listener has been started. The hook returns the tray's error unchanged
// and goes no further: no pin, no keeper, no started action.
TEST_F(SetupFixture, FailuresEndTheHookWithTheirError) {
  spine.actions.make_tray = [](platform::TrayIconSpec) -> Result<std::unique_ptr<platform::TrayIcon>> {
    return make_error("bus de session injoignable");
  };
  auto status = setup_hook(app, spine);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "bus de session injoignable");
  EXPECT_EQ(order, std::vector<std::string>{"listener"});
}

TEST_F(SetupFixture, MissingWindowIconOrListenerStopsTheStart) {
  auto context = small_context();
  // An empty icon. The test only requires that no tray was made, not how far the hook went before
  // it gave up.
  context.default_window_icon = {};
  spine.context = std::make_shared<const config::AppContext>(context);
  EXPECT_FALSE(setup_hook(app, spine).ok());
  EXPECT_EQ(std::count(order.begin(), order.end(), "tray"), 0);

  // Cleared so that the second attempt is judged on its own records.
  order.clear();
  spine.context = std::make_shared<const config::AppContext>(small_context());
  spine.actions.spawn_speechmike_listener = [](shell::App&, Receiver<speechmike::OutputReport>,
                                               speechmike::SpeechMikeState&) -> Status {
    return make_error("thread refusé");
  };
  EXPECT_FALSE(setup_hook(app, spine).ok());
  // The failing listener records nothing, so an empty list shows that no later action ran.
  EXPECT_TRUE(order.empty());
}

TEST_F(SetupFixture, TrayClickAndMenuItems) {
  ASSERT_TRUE(setup_hook(app, spine).ok());
  // A click on the icon shows the window first and then gives it the focus.
  tray_spec->on_activate();
  EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "set_focus"}));

  main.calls.clear();
  main.fail_show = true;  // a failed show still tries the focus
  tray_spec->on_menu("show");
  EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "set_focus"}));

  tray_spec->on_menu("toggle_rec");
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  // An empty target marks an event that is not addressed to one window.
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].event, "tray-toggle-recording");
  EXPECT_TRUE(events[0].payload.is_null());

  // Identifiers are compared exactly, case included: "Quit" and "TOGGLE_REC" match nothing, and
  // neither do the separator nor an empty identifier. They add no event and do not quit.
  for (const char* id : {"sep", "Quit", "", "TOGGLE_REC"}) tray_spec->on_menu(id);
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_FALSE(app.exit_code.has_value());

  // "Quitter" asks the pages to save first; their answer ends the application.
  tray_spec->on_menu("quit");
  EXPECT_FALSE(app.exit_code.has_value());
  events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].event, "tray-quit-requested");
  // Plays the part of the pages' answer. Up to here the menu has only emitted the request, and it
  // is this step that sets exit code 0.
  ASSERT_TRUE(commands::application_quit().after_saves(app).ok());
  EXPECT_EQ(app.exit_code, 0);
}

// The window is removed after the hook has run, so the tray callbacks have to look it up when
// called and accept that it is absent. Recording is not toggled either without that window.
TEST_F(SetupFixture, WithoutMainNothingIsShownOrEmitted) {
  ASSERT_TRUE(setup_hook(app, spine).ok());
  app.remove_window("main");
  tray_spec->on_activate();
  tray_spec->on_menu("toggle_rec");
  EXPECT_TRUE(app.events().empty());
}

// The hook turns a close request into hiding the window, for each of the three labels alike.
TEST(WindowEventHook, CloseRequestsHideEveryWindowAndOtherEventsDoNothing) {
  for (const char* label : {"main", "overlay", "ambient-widget"}) {
    fake::FakeWindow window(label);
    window.visible = true;
    shell::WindowEvent close(shell::WindowEvent::Kind::CloseRequested);
    window_event_hook(window, close);
    EXPECT_TRUE(close.close_prevented()) << label;
    EXPECT_FALSE(window.visible) << label;

    // Preventing the close must not depend on the hiding: if it did, a failed hide would let the
    // window be closed for good.
    window.fail_hide = true;  // still prevented
    shell::WindowEvent again(shell::WindowEvent::Kind::CloseRequested);
    window_event_hook(window, again);
    EXPECT_TRUE(again.close_prevented());
  }
  fake::FakeWindow window("main");
  // An event of another kind must leave the window untouched and its default handling in place.
  shell::WindowEvent focus(shell::WindowEvent::Kind::Focused);
  window_event_hook(window, focus);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_FALSE(focus.close_prevented());
}

}  // namespace
}  // namespace tolvek::app
