#pragma once
// NativeAudioState: the managed state of native capture.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tolvek::native_audio {

// The threads of one running capture (stream, loopback, emitter).
struct CaptureThreads {
  std::optional<std::thread> stream;
  std::optional<std::thread> loopback;
  std::optional<std::thread> emitter;
};

struct NativeAudioState {
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
  std::mutex threads_mutex;
  std::optional<CaptureThreads> threads;
};

}  // namespace tolvek::native_audio
