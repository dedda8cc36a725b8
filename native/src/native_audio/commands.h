#pragma once
// The capture commands. Each names its owner: several owners share the one
// microphone stream, and a start, stop, pause or resume changes only its
// owner's capture. A capture belongs to the window that started it as well:
// the same owner in two windows is two captures, and a window's page that
// goes away (a reload, a crash) stops that window's captures.

#include <optional>
#include <string>

#include "common/result.h"
#include "native_audio/state.h"
#include "shell/app.h"

namespace tolvek::native_audio {
Result<shell::Json> start_native_capture(shell::App& app, NativeAudioState& state, const std::string& owner,
                                         std::optional<std::string> device_name,
                                         std::optional<bool> capture_system_audio, std::string_view window = {});
Result<shell::Json> stop_native_capture(NativeAudioState& state, const std::string& owner,
                                        std::string_view window = {});
Result<shell::Json> pause_native_capture(NativeAudioState& state, const std::string& owner,
                                         std::string_view window = {});
Result<shell::Json> resume_native_capture(NativeAudioState& state, const std::string& owner,
                                          std::string_view window = {});
// The page of that window is gone: its captures stop, the others go on.
void stop_window_captures(NativeAudioState& state, std::string_view window);
}  // namespace tolvek::native_audio
