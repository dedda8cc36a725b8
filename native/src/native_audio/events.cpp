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
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double number = value;
  std::from_chars(text, written.ptr, number);
  return number;
}

}  // namespace

shell::Json level_payload(float level, float mic_level, float sys_level) {
  shell::Json payload = shell::Json::object();
  payload["level"] = json_number(level);
  payload["micLevel"] = json_number(mic_level);
  payload["sysLevel"] = json_number(sys_level);
  return payload;
}

shell::Json dropped_payload(uint64_t dropped) {
  shell::Json payload = shell::Json::object();
  payload["dropped"] = dropped;
  payload["message"] = fmt::format(
      "L’ordinateur est surchargé : {} bloc(s) audio du micro ont été perdus. Des mots peuvent manquer dans la "
      "transcription ; fermez les applications gourmandes si cela se reproduit.",
      dropped);
  return payload;
}

void emit_message_event(shell::App& app, std::string_view event, const std::string& message) {
  shell::Json payload = shell::Json::object();
  payload["message"] = message;
  (void)app.emit(event, payload);
}

void emit_audio_chunk(shell::App& app, std::span<const uint8_t> wav) {
  shell::Json payload = shell::Json::object();
  payload["wavBase64"] = base64_encode(wav);
  (void)app.emit(kChunkEvent, payload);
}

void emit_audio_level(shell::App& app, float level, float mic_level, float sys_level) {
  const shell::Json payload = level_payload(level, mic_level, sys_level);
  (void)app.emit(kLevelEvent, payload);
  for (std::string_view window : kLevelWindows) (void)app.emit_to(window, kLevelEvent, payload);
}

void emit_dropped_blocks(shell::App& app, uint64_t dropped) { (void)app.emit(kDroppedEvent, dropped_payload(dropped)); }

system_audio::LoopbackUnavailable on_loopback_unavailable(shell::App& app) {
  return [&app](const std::string& message) {
    LOG_WARN(kLogTarget, fmt::format("loopback système indisponible — micro seul : {}", message));
    emit_message_event(app, kWarningEvent, message);
  };
}

}  // namespace tolvek::native_audio
