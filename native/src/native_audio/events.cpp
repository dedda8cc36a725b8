/*
 * Builds the JSON payloads of capture events and hands them to the shell app. Level and dropped
 * payloads come from free functions that take the owner as an argument, while messages and chunks
 * are assembled in place. All four public senders end in send, which picks one window or a
 * broadcast. They are const and only read the owner and window set at construction.
 */
#include "native_audio/events.h"

#include <charconv>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/log.h"
#include "native_audio/wav.h"

namespace tolvek::native_audio {
namespace {

// A level travels as the shortest decimal of the 32-bit value (0.1, not
// 0.10000000149011612).
double json_number(float value) {
  // The shortest text of a float, such as -1.17549435e-38, fits well within 32 characters, so the
  // conversion cannot run out of room.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  // Starts as the plain widened value, which from_chars leaves untouched if it cannot parse the
  // text.
  double number = value;
  std::from_chars(text, written.ptr, number);
  return number;
}

}  // namespace

shell::Json level_payload(float level, float mic_level, float sys_level, std::string_view owner) {
  shell::Json payload = shell::Json::object();
  payload["level"] = json_number(level);
  payload["micLevel"] = json_number(mic_level);
  payload["sysLevel"] = json_number(sys_level);
  payload["owner"] = owner;
  return payload;
}

shell::Json dropped_payload(uint64_t dropped, std::string_view owner) {
  shell::Json payload = shell::Json::object();
  payload["dropped"] = dropped;
  payload["message"] = fmt::format(
      "L’ordinateur est surchargé : {} bloc(s) audio du micro ont été perdus. Des mots peuvent manquer dans la "
      "transcription ; fermez les applications gourmandes si cela se reproduit.",
      dropped);
  payload["owner"] = owner;
  return payload;
}

void CaptureEvents::send(std::string_view event, const shell::Json& payload) const {
  if (window_.empty()) (void)app_->emit(event, payload);
  else (void)app_->emit_to(window_, event, payload);
}

void CaptureEvents::message(std::string_view event, const std::string& text) const {
  shell::Json payload = shell::Json::object();
  payload["message"] = text;
  payload["owner"] = owner_;
  send(event, payload);
}

void CaptureEvents::chunk(std::span<const uint8_t> wav) const {
  shell::Json payload = shell::Json::object();
  payload["wavBase64"] = base64_encode(wav);
  payload["owner"] = owner_;
  send(kChunkEvent, payload);
}

void CaptureEvents::level(float level, float mic_level, float sys_level) const {
  send(kLevelEvent, level_payload(level, mic_level, sys_level, owner_));
}

void CaptureEvents::dropped(uint64_t dropped) const { send(kDroppedEvent, dropped_payload(dropped, owner_)); }

// The returned callback owns its CaptureEvents, so the owner and window names live as long as it
// does. The app is held only by pointer and has to outlive the callback.
system_audio::LoopbackUnavailable on_loopback_unavailable(CaptureEvents events) {
  return [events = std::move(events)](const std::string& message) {
    LOG_WARN(kLogTarget, fmt::format("loopback système indisponible — micro seul : {}", message),
             {"owner", events.owner()});
    events.message(kWarningEvent, message);
  };
}

}  // namespace tolvek::native_audio
