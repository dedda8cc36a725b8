#pragma once
// The commands whose bodies are trivial on this platform: the web side calls
// them on every platform, and they answer what the callers expect here.

#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app.h"
#include "shell/command.h"

namespace tolvek::commands {

// The platform this binary was built for; the web side treats every value
// other than "macos" like the Windows branch.
#if defined(_WIN32)
inline constexpr std::string_view kBuildPlatform = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kBuildPlatform = "macos";
#else
inline constexpr std::string_view kBuildPlatform = "linux";
#endif

// "Velkaro Tolvek v" and the application's version.
Result<shell::Json> get_app_info();
Result<shell::Json> get_platform();
Result<shell::Json> set_dock_visible(shell::App& app, bool visible);
// `mode` is any text.
Result<shell::Json> apply_system_audio_ducking(const std::string& mode);
Result<shell::Json> restore_system_audio();
Result<shell::Json> screen_work_area_insets(shell::App& app);
Result<shell::Json> request_system_audio_permission(shell::App& app);
Result<shell::Json> accessibility_permission_granted();

// The eight commands above.
CommandTable small_command_table();

}  // namespace tolvek::commands
