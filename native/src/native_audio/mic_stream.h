#pragma once
// The microphone: device choice, the stream thread and the callbacks that
// feed the emitter's channel.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.h"
#include "common/result.h"
#include "native_audio/emitter.h"
#include "platform/audio_capture.h"
#include "shell/app.h"

namespace tolvek::native_audio {

inline constexpr std::string_view kStreamThreadName = "native-audio-stream";
// Blocks are as long as the sound server makes them: PulseAudio hands a
// 10 ms fragment over in pieces of 2.5 ms or less. The channel holds seconds
// of them, so that an emitter the system leaves waiting under load loses no
// audio; 64 blocks (160 ms of such pieces) lost words at a load of 15.
inline constexpr size_t kMicChannelCapacity = 2048;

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

// The owners that hold the one microphone stream. The data callback hands
// each block to every owner still running; an owner's full channel loses the
// block for that owner alone and counts it on that owner's counter.
class MicListeners {
 public:
  struct Listener {
    std::string key;  // the capture's name in the state
    CaptureEvents events;
    Sender<MicBlock> blocks;
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<DroppedCounter> dropped;
  };

  // Adds an owner. When the stream has already failed the owner is not
  // added and the answer is the failure that its owners were told.
  std::optional<std::string> add(Listener listener);
  // Releases the capture's sender, so its emitter sees the end of its blocks.
  void remove(std::string_view key);
  void deliver(MicBlock block);
  // The stream's first failure: the captures to tell, each in its own
  // window under its own owner. Later failures (and the owners that come
  // after the first) get none.
  std::vector<CaptureEvents> fail(const std::string& message);

 private:
  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::optional<std::string> failure_;
};

// The data callback: never blocks.
class MicBlockSink {
 public:
  MicBlockSink(std::shared_ptr<MicListeners> listeners, std::shared_ptr<std::atomic<bool>> running, uint16_t channels)
      : listeners_(std::move(listeners)), running_(std::move(running)), channels_(channels) {}
  void operator()(const platform::SampleBuffer& buffer) const;

 private:
  std::shared_ptr<MicListeners> listeners_;
  std::shared_ptr<std::atomic<bool>> running_;
  uint16_t channels_;
};

// The error callback: every error is logged, the first of a stream reaches
// every owner of the stream.
class MicErrorReporter {
 public:
  explicit MicErrorReporter(std::shared_ptr<MicListeners> listeners) : listeners_(std::move(listeners)) {}
  void operator()(const std::string& error) const;

 private:
  std::shared_ptr<MicListeners> listeners_;
};

// What the stream thread answers once the microphone plays.
struct OpenedMicrophone {
  uint32_t sample_rate = 0;
  std::string label;  // the device's name, or "micro par défaut"
};

struct MicStreamInputs {
  std::shared_ptr<platform::AudioBackend> backend;
  std::optional<std::string> device_name;
  std::shared_ptr<MicListeners> listeners;
  Sender<Result<OpenedMicrophone>> open_result;  // or the French error
  std::shared_ptr<std::atomic<bool>> running;    // the stream's own: down when its last owner stops
};

// Plays the microphone until `running` goes down through stop_running.
void mic_stream_thread(MicStreamInputs inputs);

// Lowers the running flag and wakes the stream thread that waits on it: a
// stop ends the stream at once, so its last words reach the emitter without
// a polling delay.
void stop_running(std::atomic<bool>& running);

}  // namespace tolvek::native_audio
