#pragma once
// NativeAudioState: the managed state of native capture.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio_capture.h"
#include "platform/loopback_capture.h"

namespace tolvek::native_audio {

// The threads of one running capture (stream, loopback, emitter).
struct CaptureThreads {
  std::optional<std::thread> stream;
  std::optional<std::thread> loopback;
  std::optional<std::thread> emitter;
};

struct NativeAudioState {
  // The microphones and the computer's sound, shared with the capture threads.
  NativeAudioState(std::shared_ptr<platform::AudioBackend> audio_backend,
                   std::shared_ptr<platform::LoopbackSource> loopback_source);
  // Stops a capture still running, so that no thread outlives the state.
  ~NativeAudioState();
  NativeAudioState(const NativeAudioState&) = delete;
  NativeAudioState& operator=(const NativeAudioState&) = delete;

  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
  std::mutex threads_mutex;
  std::optional<CaptureThreads> threads;

  std::shared_ptr<platform::AudioBackend> audio_backend;
  std::shared_ptr<platform::LoopbackSource> loopback_source;
  // How long a start waits for the microphone to open.
  std::chrono::milliseconds open_timeout{8000};
};

}  // namespace tolvek::native_audio
