#pragma once
// The capture commands. Each names its owner: several owners share the one
// microphone stream, and a start, stop, pause or resume changes only its
// owner's capture.

#include <optional>
#include <string>

#include "common/result.h"
#include "native_audio/state.h"
#include "shell/app.h"

namespace tolvek::native_audio {
Result<shell::Json> start_native_capture(shell::App& app, NativeAudioState& state, const std::string& owner,
                                         std::optional<std::string> device_name,
                                         std::optional<bool> capture_system_audio);
Result<shell::Json> stop_native_capture(NativeAudioState& state, const std::string& owner);
Result<shell::Json> pause_native_capture(NativeAudioState& state, const std::string& owner);
Result<shell::Json> resume_native_capture(NativeAudioState& state, const std::string& owner);
}  // namespace tolvek::native_audio
