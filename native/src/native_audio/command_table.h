#pragma once
// The native capture commands as the dispatcher reaches them.

#include <functional>
#include <optional>
#include <string>

#include "native_audio/commands.h"
#include "native_audio/state.h"
#include "shell/command.h"

namespace tolvek::native_audio {

// The functions behind the commands; tests hand the table doubles. Each gets
// the owner the call named, "default" when it named none, and the window that
// called.
struct CommandFunctions {
  using OwnerFunction =
      std::function<commands::Answer(NativeAudioState&, const std::string& owner, std::string_view window)>;
  std::function<commands::Answer(shell::App&, NativeAudioState&, const std::string& owner,
                                 std::optional<std::string> device_name, std::optional<bool> capture_system_audio,
                                 std::string_view window)>
      start = native_audio::start_native_capture;
  OwnerFunction stop = native_audio::stop_native_capture;
  OwnerFunction pause = native_audio::pause_native_capture;
  OwnerFunction resume = native_audio::resume_native_capture;
};

// The refusal of an owner that is not 1 to 32 of [A-Za-z0-9_-].
inline constexpr std::string_view kInvalidOwner =
    "Identifiant de capture invalide : 1 à 32 caractères parmi les lettres sans accent, les chiffres, « _ » et « - ».";

// start_native_capture, stop_native_capture, pause_native_capture,
// resume_native_capture.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::native_audio
