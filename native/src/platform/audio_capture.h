#pragma once
// The audio-capture layer: input devices by readable name, the default input
// device and its default configuration, and input streams that hand
// interleaved samples to a data callback on the layer's own thread.
//
// Thread-safety: an AudioBackend may be used from any thread. A host, its
// devices and their streams belong to the thread that opened the host; the
// callbacks run on a thread of the layer and must never block.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tolvek::platform {

enum class SampleFormat { I8, I16, I24, I32, I64, U8, U16, U32, U64, F32, F64, ALaw, ULaw };

// The upper-case name shown in logs and in the refusal of a format.
constexpr std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8: return "I8";
    case SampleFormat::I16: return "I16";
    case SampleFormat::I24: return "I24";
    case SampleFormat::I32: return "I32";
    case SampleFormat::I64: return "I64";
    case SampleFormat::U8: return "U8";
    case SampleFormat::U16: return "U16";
    case SampleFormat::U32: return "U32";
    case SampleFormat::U64: return "U64";
    case SampleFormat::F32: return "F32";
    case SampleFormat::F64: return "F64";
    case SampleFormat::ALaw: return "ALAW";
    case SampleFormat::ULaw: return "ULAW";
  }
  return "?";
}

struct InputConfig {
  uint16_t channels = 1;
  uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::F32;
};

// One buffer of interleaved samples, in the format the stream was built with.
using SampleBuffer = std::variant<std::span<const float>, std::span<const int16_t>, std::span<const uint16_t>>;
using DataCallback = std::function<void(const SampleBuffer&)>;
// Called when the stream fails (device unplugged, server gone); the stream
// stays built until it is dropped.
using ErrorCallback = std::function<void(const std::string&)>;

// Dropping the stream stops the capture and releases the device.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Status play() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<std::string> name() const = 0;
  virtual Result<InputConfig> default_input_config() const = 0;
  // Only F32, I16 and U16 streams can be built.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, DataCallback on_data,
                                                                  ErrorCallback on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // Microphones only: monitors of playback devices are not listed.
  virtual Result<std::vector<std::shared_ptr<InputDevice>>> input_devices() = 0;
  // nullptr when the system has no microphone.
  virtual std::shared_ptr<InputDevice> default_input_device() = 0;
};

// Asked by every blocking wait of the layer: once it answers false the wait
// gives up and the operation fails, so that a caller that stopped wanting the
// device is never held by a server that does not answer.
using KeepWaiting = std::function<bool()>;

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::unique_ptr<AudioHost> open_host(KeepWaiting keep_waiting) = 0;
};

}  // namespace tolvek::platform
