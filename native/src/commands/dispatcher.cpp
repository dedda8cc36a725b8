#include "commands/dispatcher.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "all_desktops/all_desktops.h"
#include "commands/args.h"
#include "commands/modules.h"
#include "commands/pin_wrapper.h"
#include "commands/small_commands.h"
#include "deep_text/commands.h"
#include "hub_auth/commands.h"
#include "injector/commands.h"
#include "native_audio/commands.h"
#include "secret_store/commands.h"
#include "speechmike/commands.h"

namespace tolvek::commands {
namespace {

using shell::Json;
using Answer = Result<Json>;

constexpr double kDefaultMinScore = 0.65;
constexpr uint64_t kDefaultCaretContext = 1500;
constexpr uint64_t kDefaultSettleMs = 120;
constexpr uint64_t kMaxSettleMs = 500;
constexpr uint64_t kDefaultMaxUnits = 3000;
constexpr uint64_t kMaxMaxUnits = 20000;

// Everything a command can take: its JSON arguments and the injected ones.
struct Invocation {
  ArgReader args;
  shell::App& app;
  const shell::StateRegistry& states;
  const Modules& modules;

  // Every state is registered before the event loop starts; a missing one is
  // answered rather than aborting the whole application.
  template <typename State>
  Result<State*> state() const {
    if (State* found = states.try_get<State>()) return found;
    return make_error(fmt::format("state not managed for command `{}`", args.command()));
  }
};

using Handler = Answer (*)(const Invocation&);

Answer inject_text(const Invocation& in) {
  auto text = in.args.string("text");
  if (!text) return make_error(text.error());
  return in.modules.inject_text(*text);
}

Answer apply_text_edits(const Invocation& in) {
  auto edits = in.args.edits("edits");
  auto min_score = in.args.optional_f64("minScore");
  if (auto error = first_error(edits, min_score)) return *error;
  return in.modules.apply_text_edits(*edits, std::clamp(min_score->value_or(kDefaultMinScore), 0.0, 1.0));
}

Answer read_caret_window(const Invocation& in) {
  auto before = in.args.optional_u64("before");
  auto after = in.args.optional_u64("after");
  if (auto error = first_error(before, after)) return *error;
  return in.modules.read_caret_window(before->value_or(kDefaultCaretContext), after->value_or(kDefaultCaretContext));
}

Answer read_selection_clipboard(const Invocation& in) {
  auto settle_ms = in.args.optional_u64("settleMs");
  auto max_units = in.args.optional_u64("maxUnits");
  if (auto error = first_error(settle_ms, max_units)) return *error;
  return in.modules.read_selection_clipboard(std::min(settle_ms->value_or(kDefaultSettleMs), kMaxSettleMs),
                                             std::min(max_units->value_or(kDefaultMaxUnits), kMaxMaxUnits));
}

// A command whose only parameter is its managed state.
template <typename State, auto Modules::*Command>
Answer state_command(const Invocation& in) {
  auto state = in.state<State>();
  if (!state) return make_error(state.error());
  return (in.modules.*Command)(**state);
}

// The LED and mode reports that the listener writes to the device.
template <auto Modules::*Command>
Answer speechmike_report_command(const Invocation& in) {
  auto state = in.state<speechmike::SpeechMikeState>();
  auto report = in.args.bytes("report");
  if (auto error = first_error(state, report)) return *error;
  return (in.modules.*Command)(**state, std::move(*report));
}

Answer start_native_capture(const Invocation& in) {
  auto state = in.state<native_audio::NativeAudioState>();
  auto device_name = in.args.optional_string("deviceName");
  auto capture_system_audio = in.args.optional_boolean("captureSystemAudio");
  if (auto error = first_error(state, device_name, capture_system_audio)) return *error;
  return in.modules.start_native_capture(in.app, **state, std::move(*device_name), *capture_system_audio);
}

Answer start_hub_listener(const Invocation& in) { return in.modules.start_hub_listener(in.app); }

Answer pin_floating_windows_to_all_desktops(const Invocation& in) {
  return pin_on_main_thread(in.app, in.modules.pin_to_all_desktops);
}

Answer auth_tokens_load(const Invocation& in) { return in.modules.auth_tokens_load(); }
Answer auth_tokens_clear(const Invocation& in) { return in.modules.auth_tokens_clear(); }

Answer auth_tokens_store(const Invocation& in) {
  auto access_token = in.args.string("accessToken");
  auto refresh_token = in.args.string("refreshToken");
  if (auto error = first_error(access_token, refresh_token)) return *error;
  return in.modules.auth_tokens_store(std::move(*access_token), std::move(*refresh_token));
}

Answer get_app_info(const Invocation&) { return commands::get_app_info(); }
Answer get_platform(const Invocation&) { return commands::get_platform(); }
Answer accessibility_permission_granted(const Invocation&) { return commands::accessibility_permission_granted(); }
Answer screen_work_area_insets(const Invocation& in) { return commands::screen_work_area_insets(in.app); }
Answer request_system_audio_permission(const Invocation& in) {
  return commands::request_system_audio_permission(in.app);
}

Answer set_dock_visible(const Invocation& in) {
  auto visible = in.args.boolean("visible");
  if (!visible) return make_error(visible.error());
  return commands::set_dock_visible(in.app, *visible);
}

Answer apply_system_audio_ducking(const Invocation& in) {
  auto state = in.state<SystemAudioState>();
  auto mode = in.args.string("mode");
  if (auto error = first_error(state, mode)) return *error;
  return commands::apply_system_audio_ducking(**state, *mode);
}

Answer restore_system_audio(const Invocation& in) {
  auto state = in.state<SystemAudioState>();
  if (!state) return make_error(state.error());
  return commands::restore_system_audio(**state);
}

struct Command {
  std::string_view name;
  Handler handler;
};

constexpr Command kCommands[] = {
    {"inject_text", inject_text},
    {"get_app_info", get_app_info},
    {"get_platform", get_platform},
    {"apply_text_edits", apply_text_edits},
    {"set_dock_visible", set_dock_visible},
    {"read_caret_window", read_caret_window},
    {"read_selection_clipboard", read_selection_clipboard},
    {"speechmike_get_status", state_command<speechmike::SpeechMikeState, &Modules::speechmike_get_status>},
    {"speechmike_get_diagnostics", state_command<speechmike::SpeechMikeState, &Modules::speechmike_get_diagnostics>},
    {"speechmike_set_led", speechmike_report_command<&Modules::speechmike_set_led>},
    {"speechmike_write_report", speechmike_report_command<&Modules::speechmike_write_report>},
    {"apply_system_audio_ducking", apply_system_audio_ducking},
    {"restore_system_audio", restore_system_audio},
    {"start_native_capture", start_native_capture},
    {"stop_native_capture", state_command<native_audio::NativeAudioState, &Modules::stop_native_capture>},
    {"pause_native_capture", state_command<native_audio::NativeAudioState, &Modules::pause_native_capture>},
    {"resume_native_capture", state_command<native_audio::NativeAudioState, &Modules::resume_native_capture>},
    {"pin_floating_windows_to_all_desktops", pin_floating_windows_to_all_desktops},
    {"screen_work_area_insets", screen_work_area_insets},
    {"request_system_audio_permission", request_system_audio_permission},
    {"accessibility_permission_granted", accessibility_permission_granted},
    {"start_hub_listener", start_hub_listener},
    {"auth_tokens_load", auth_tokens_load},
    {"auth_tokens_store", auth_tokens_store},
    {"auth_tokens_clear", auth_tokens_clear},
};

constexpr size_t longest_name() {
  size_t longest = 0;
  for (const Command& command : kCommands) longest = std::max(longest, command.name.size());
  return longest;
}

// Names grouped by length: a call compares its length first and then only the
// few names of that length.
const Command* find_command(std::string_view name) {
  using Bucket = std::vector<const Command*>;
  static const auto by_length = [] {
    std::array<Bucket, longest_name() + 1> buckets;
    for (const Command& command : kCommands) buckets[command.name.size()].push_back(&command);
    return buckets;
  }();
  if (name.size() >= by_length.size()) return nullptr;
  for (const Command* command : by_length[name.size()])
    if (command->name == name) return command;
  return nullptr;
}

}  // namespace

const Modules& linked_modules() {
  static const Modules modules{
      .inject_text = injector::inject_text,
      .apply_text_edits = deep_text::apply_text_edits,
      .read_caret_window = deep_text::read_caret_window,
      .read_selection_clipboard = deep_text::read_selection_clipboard,
      .speechmike_get_status = speechmike::speechmike_get_status,
      .speechmike_get_diagnostics = speechmike::speechmike_get_diagnostics,
      .speechmike_set_led = speechmike::speechmike_set_led,
      .speechmike_write_report = speechmike::speechmike_write_report,
      .start_native_capture = native_audio::start_native_capture,
      .stop_native_capture = native_audio::stop_native_capture,
      .pause_native_capture = native_audio::pause_native_capture,
      .resume_native_capture = native_audio::resume_native_capture,
      .pin_to_all_desktops = all_desktops::pin_to_all_desktops,
      .start_hub_listener = hub_auth::start_hub_listener,
      .auth_tokens_load = [] { return secret_store::auth_tokens_load(secret_store::process_token_store()); },
      .auth_tokens_store =
          [](std::string access_token, std::string refresh_token) {
            return secret_store::auth_tokens_store(secret_store::process_token_store(), std::move(access_token),
                                                   std::move(refresh_token));
          },
      .auth_tokens_clear = [] { return secret_store::auth_tokens_clear(secret_store::process_token_store()); },
  };
  return modules;
}

std::optional<Result<Json>> dispatch(const CommandCall& call, shell::App& app, const shell::StateRegistry& states,
                                     const Modules& modules) {
  const Command* command = find_command(call.name);
  if (command == nullptr) return std::nullopt;
  const Invocation invocation{ArgReader(command->name, call.args), app, states, modules};
  return command->handler(invocation);
}

std::optional<Result<Json>> invoke_handler(const CommandCall& call, shell::App& app,
                                           const shell::StateRegistry& states) {
  return dispatch(call, app, states, linked_modules());
}

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Command& command : kCommands) out.push_back(command.name);
    return out;
  }();
  return names;
}

}  // namespace tolvek::commands
