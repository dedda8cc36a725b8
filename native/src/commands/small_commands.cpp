#include "commands/small_commands.h"

namespace tolvek::commands {

Result<shell::Json> get_app_info() { return shell::Json(kAppInfo); }

Result<shell::Json> get_platform() { return shell::Json(kBuildPlatform); }

// There is no dock on this platform.
Result<shell::Json> set_dock_visible(shell::App&, bool) { return shell::Json(nullptr); }

// Nothing ducks the computer sound on this platform, so the flag is never
// touched.
Result<shell::Json> apply_system_audio_ducking(SystemAudioState&, const std::string&) {
  return shell::Json(nullptr);
}

Result<shell::Json> restore_system_audio(SystemAudioState&) { return shell::Json(nullptr); }

// The floating windows are placed against the whole screen; the key order is
// part of the answer.
Result<shell::Json> screen_work_area_insets(shell::App&) {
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

}  // namespace tolvek::commands
