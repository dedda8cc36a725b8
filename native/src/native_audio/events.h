#pragma once
// The events of native capture and their payloads (key order is part of the
// contract with the web side).
//
// Thread-safe: every function may be called from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "system_audio/loopback.h"

namespace tolvek::native_audio {

inline constexpr std::string_view kLogTarget = "velkaro_tolvek::native_audio";

inline constexpr std::string_view kChunkEvent = "native-audio-chunk";
inline constexpr std::string_view kLevelEvent = "native-audio-level";
inline constexpr std::string_view kDroppedEvent = "native-audio-dropped";
inline constexpr std::string_view kWarningEvent = "native-audio-warning";
inline constexpr std::string_view kErrorEvent = "native-audio-error";

// The windows that show a level meter also get every level addressed to them.
inline constexpr std::string_view kLevelWindows[] = {"main", "ambient-widget"};

shell::Json level_payload(float level, float mic_level, float sys_level);
shell::Json dropped_payload(uint64_t dropped);

// Emit failures are ignored: the capture goes on.
void emit_message_event(shell::App& app, std::string_view event, const std::string& message);
void emit_audio_chunk(shell::App& app, std::span<const uint8_t> wav);
void emit_audio_level(shell::App& app, float level, float mic_level, float sys_level);
void emit_dropped_blocks(shell::App& app, uint64_t dropped);

// Handed to the loopback thread: reports that the computer sound cannot be
// captured while the microphone goes on.
system_audio::LoopbackUnavailable on_loopback_unavailable(shell::App& app);

}  // namespace tolvek::native_audio
