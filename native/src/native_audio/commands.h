#pragma once
#include <optional>
#include <string>

#include "common/result.h"
#include "native_audio/state.h"
#include "shell/app.h"

namespace tolvek::native_audio {
Result<shell::Json> start_native_capture(shell::App& app, NativeAudioState& state,
                                         std::optional<std::string> device_name,
                                         std::optional<bool> capture_system_audio);
Result<shell::Json> stop_native_capture(NativeAudioState& state);
Result<shell::Json> pause_native_capture(NativeAudioState& state);
Result<shell::Json> resume_native_capture(NativeAudioState& state);
}  // namespace tolvek::native_audio
