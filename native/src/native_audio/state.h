#pragma once
// NativeAudioState: the managed state of native capture.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native_audio/emitter.h"
#include "platform/audio_capture.h"
#include "platform/loopback_capture.h"

namespace tolvek::native_audio {

class MicListeners;

// The one microphone stream, open while any owner holds it.
struct SharedMicrophone {
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<MicListeners> listeners;
  std::optional<std::thread> stream;
  uint32_t sample_rate = 0;
  std::string label;  // the device that was opened
};

// One owner's capture: its own flags, its emitter and, when it asked for the
// computer's sound, its own loopback.
struct OwnerCapture {
  // The window whose page started it (empty: a caller without one); the page
  // going away stops it.
  std::string window;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<std::atomic<bool>> paused;
  std::optional<std::thread> loopback;
  std::optional<std::thread> emitter;
};

struct NativeAudioState {
  // The microphones and the computer's sound, shared with the capture threads.
  NativeAudioState(std::shared_ptr<platform::AudioBackend> audio_backend,
                   std::shared_ptr<platform::LoopbackSource> loopback_source);
  // Stops every capture still running, so that no thread outlives the state.
  ~NativeAudioState();
  NativeAudioState(const NativeAudioState&) = delete;
  NativeAudioState& operator=(const NativeAudioState&) = delete;

  // What runs, as the commands left it. A capture is named by its owner,
  // preceded by "{window}/" when a window started it.
  bool microphone_open();
  std::vector<std::string> owners();
  bool paused(std::string_view owner);

  // Held by every command for its whole run: starts and stops of different
  // owners never interleave.
  std::mutex mutex;
  std::optional<SharedMicrophone> microphone;
  // The thread of the last stream closed, taking it down after the stop
  // answered.
  std::optional<std::thread> closing_stream;
  std::map<std::string, OwnerCapture, std::less<>> captures;

  std::shared_ptr<platform::AudioBackend> audio_backend;
  std::shared_ptr<platform::LoopbackSource> loopback_source;
  // How long a start waits for the microphone to open.
  std::chrono::milliseconds open_timeout{8000};
  // How often a capture sends its level at most.
  std::chrono::milliseconds level_period = kLevelPeriod;
};

}  // namespace tolvek::native_audio
