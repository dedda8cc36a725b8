/*
 * Answers the small commands with constants: text fixed at build time, null, true or zero insets.
 * small_command_table() ties each name to its function; entries that take an argument read it
 * first and answer the read's error when it fails. The table also carries quit_after_saves, which,
 * unlike the others, acts on shared state.
 */
#include "commands/small_commands.h"

#include "commands/quit_flow.h"

#include "common/version.h"

namespace tolvek::commands {

Result<shell::Json> get_app_info() { return shell::Json(fmt::format("Velkaro Tolvek v{}", kVersion)); }

// Chosen by the preprocessor, so one binary gives one answer.
Result<shell::Json> get_platform() { return shell::Json(kBuildPlatform); }

// There is no dock on this platform.
Result<shell::Json> set_dock_visible(shell::App&, bool) { return shell::Json(nullptr); }

// Nothing ducks the computer sound on this platform.
Result<shell::Json> apply_system_audio_ducking(const std::string&) { return shell::Json(nullptr); }

// Needs no earlier ducking call, since there is no state to undo.
Result<shell::Json> restore_system_audio() { return shell::Json(nullptr); }

// The floating windows are placed against the whole screen; the key order is
// part of the answer.
Result<shell::Json> screen_work_area_insets(shell::App&) {
  // The doubles make each inset a floating-point number in the JSON, where a plain 0 would be an
  // integer.
  shell::Json insets = shell::Json::object();
  insets["top"] = 0.0;
  insets["right"] = 0.0;
  insets["bottom"] = 0.0;
  insets["left"] = 0.0;
  return insets;
}

// Capturing the computer sound needs no permission here.
Result<shell::Json> request_system_audio_permission(shell::App&) { return shell::Json(true); }

Result<shell::Json> accessibility_permission_granted() { return shell::Json(true); }

CommandTable small_command_table() {
  return {
      {"get_app_info", [](const Invocation&) { return get_app_info(); }},
      {"get_platform", [](const Invocation&) { return get_platform(); }},
      {"set_dock_visible",
       [](const Invocation& in) -> Answer {
         auto visible = in.args.boolean("visible");
         // The value has no effect here, but a missing or mistyped one is still refused.
         if (!visible) return make_error(visible.error());
         return set_dock_visible(in.app, *visible);
       }},
      {"apply_system_audio_ducking",
       [](const Invocation& in) -> Answer {
         auto mode = in.args.string("mode");
         // Only the presence and type are checked; an empty or unknown mode passes.
         if (!mode) return make_error(mode.error());
         return apply_system_audio_ducking(*mode);
       }},
      {"restore_system_audio", [](const Invocation&) { return restore_system_audio(); }},
      {"screen_work_area_insets", [](const Invocation& in) { return screen_work_area_insets(in.app); }},
      {"request_system_audio_permission", [](const Invocation& in) { return request_system_audio_permission(in.app); }},
      {"accessibility_permission_granted", [](const Invocation&) { return accessibility_permission_granted(); }},
      quit_after_saves_command(),
  };
}

}  // namespace tolvek::commands
