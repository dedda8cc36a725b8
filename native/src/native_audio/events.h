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

// The owner of a capture started without one: the single capture that
// callers unaware of owners know.
inline constexpr std::string_view kDefaultOwner = "default";

shell::Json level_payload(float level, float mic_level, float sys_level, std::string_view owner);
shell::Json dropped_payload(uint64_t dropped, std::string_view owner);

// The events of one owner's capture. Several captures share the microphone,
// so each payload ends with the owner it belongs to, and they go only to the
// window that started the capture: another window's page has no use for
// them, and every event costs the main loop and that page a task. A capture
// started without a window (by a caller that names none) is heard by every
// window. Emit failures are ignored: the capture goes on.
class CaptureEvents {
 public:
  CaptureEvents(shell::App& app, std::string owner, std::string window = {})
      : app_(&app), owner_(std::move(owner)), window_(std::move(window)) {}

  const std::string& owner() const { return owner_; }
  const std::string& window() const { return window_; }
  void message(std::string_view event, const std::string& text) const;
  void chunk(std::span<const uint8_t> wav) const;
  void level(float level, float mic_level, float sys_level) const;
  void dropped(uint64_t dropped) const;

 private:
  void send(std::string_view event, const shell::Json& payload) const;

  shell::App* app_;
  std::string owner_;
  std::string window_;
};

// Handed to the loopback thread: reports that the computer sound cannot be
// captured while the microphone goes on.
system_audio::LoopbackUnavailable on_loopback_unavailable(CaptureEvents events);

}  // namespace tolvek::native_audio
