#pragma once
// Capture of what the default playback device plays, packet by packet.
//
// Thread-safety: a LoopbackSource may be used from any thread; the stream it
// opens belongs to the thread that opened it and is polled by that thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "platform/audio_capture.h"

namespace tolvek::platform {

enum class LoopbackSampleKind { F32, I16, I32 };

constexpr std::string_view loopback_kind_name(LoopbackSampleKind kind) {
  switch (kind) {
    case LoopbackSampleKind::F32: return "f32";
    case LoopbackSampleKind::I16: return "i16";
    case LoopbackSampleKind::I32: return "i32";
  }
  return "?";
}

struct LoopbackFormat {
  uint16_t channels = 0;     // 0 is read as 1
  uint32_t sample_rate = 0;  // 0 is read as 48000
  LoopbackSampleKind kind = LoopbackSampleKind::F32;
};

// Why the loopback could not be set up. `step` names the audio-server call
// that failed; `error` is the server's own text.
struct LoopbackOpenFailure {
  enum class Kind { StepFailed, NoPlaybackDevice, NoFormat };
  Kind kind = Kind::StepFailed;
  std::string step;
  std::string error;
};

// One packet: `frames` interleaved frames at `data`, or silence when `data`
// is null (a gap in the server's buffer reads as silence).
struct LoopbackPacket {
  const void* data = nullptr;
  size_t frames = 0;
};

class LoopbackStream {
 public:
  virtual ~LoopbackStream() = default;  // releases the stream
  virtual const LoopbackFormat& format() const = 0;
  // Frames ready in the next packet, 0 when none.
  virtual Result<size_t> next_packet_size() = 0;
  // Valid until release_buffer.
  virtual Result<LoopbackPacket> get_buffer() = 0;
  virtual Status release_buffer() = 0;
  virtual void stop() = 0;
};

class LoopbackSource {
 public:
  virtual ~LoopbackSource() = default;
  virtual std::variant<std::unique_ptr<LoopbackStream>, LoopbackOpenFailure> open(KeepWaiting keep_waiting) = 0;
};

}  // namespace tolvek::platform
