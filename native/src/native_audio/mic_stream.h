#pragma once
// The microphone: device choice, the stream thread and the callbacks that
// feed the emitter's channel.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/channel.h"
#include "common/result.h"
#include "native_audio/emitter.h"
#include "platform/audio_capture.h"
#include "shell/app.h"

namespace tolvek::native_audio {

inline constexpr std::string_view kStreamThreadName = "native-audio-stream";
inline constexpr size_t kMicChannelCapacity = 64;

// Trimmed of white space and lower-cased (Unicode); what device names are
// compared in.
std::string normalized_device_name(std::string_view name);

// The first device whose name contains the requested one (both compared
// lower-case), else the default device (with a WARN when a name was asked
// for). nullptr when there is no microphone at all.
std::shared_ptr<platform::InputDevice> choose_device(platform::AudioHost& host,
                                                     const std::optional<std::string>& requested);

// The first channel of each frame, as floats.
MicBlock first_channel(const platform::SampleBuffer& buffer, uint16_t channels);

// The data callback: never blocks; a full channel loses the block and
// counts it.
class MicBlockSink {
 public:
  MicBlockSink(Sender<MicBlock> blocks, std::shared_ptr<std::atomic<bool>> running,
               std::shared_ptr<DroppedCounter> dropped, uint16_t channels)
      : blocks_(std::move(blocks)), running_(std::move(running)), dropped_(std::move(dropped)),
        channels_(channels) {}
  void operator()(const platform::SampleBuffer& buffer) const;

 private:
  Sender<MicBlock> blocks_;
  std::shared_ptr<std::atomic<bool>> running_;
  std::shared_ptr<DroppedCounter> dropped_;
  uint16_t channels_;
};

// The error callback: every error is logged, the first of a stream reaches
// the web side.
class MicErrorReporter {
 public:
  explicit MicErrorReporter(shell::App& app) : app_(app), reported_(std::make_shared<std::atomic<bool>>(false)) {}
  void operator()(const std::string& error) const;

 private:
  shell::App& app_;
  std::shared_ptr<std::atomic<bool>> reported_;
};

struct MicStreamInputs {
  shell::App& app;
  std::shared_ptr<platform::AudioBackend> backend;
  std::optional<std::string> device_name;
  Sender<MicBlock> blocks;
  Sender<Result<uint32_t>> open_result;  // the microphone's rate, or the French error
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<DroppedCounter> dropped;
};

// Plays the microphone until `running` goes down through stop_running.
void mic_stream_thread(MicStreamInputs inputs);

// Lowers the running flag and wakes the stream thread that waits on it: a
// stop ends the stream at once, so its last words reach the emitter without
// a polling delay.
void stop_running(std::atomic<bool>& running);

}  // namespace tolvek::native_audio
