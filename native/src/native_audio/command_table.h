#pragma once
// The native capture commands as the dispatcher reaches them.

#include <functional>
#include <optional>
#include <string>

#include "commands/command.h"
#include "native_audio/commands.h"
#include "native_audio/state.h"

namespace tolvek::native_audio {

// The functions behind the commands; tests hand the table doubles.
struct CommandFunctions {
  std::function<commands::Answer(shell::App&, NativeAudioState&, std::optional<std::string> device_name,
                                 std::optional<bool> capture_system_audio)>
      start = native_audio::start_native_capture;
  std::function<commands::Answer(NativeAudioState&)> stop = native_audio::stop_native_capture;
  std::function<commands::Answer(NativeAudioState&)> pause = native_audio::pause_native_capture;
  std::function<commands::Answer(NativeAudioState&)> resume = native_audio::resume_native_capture;
};

// start_native_capture, stop_native_capture, pause_native_capture,
// resume_native_capture.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::native_audio
