#include "native_audio/commands.h"

#include <system_error>

#include <fmt/format.h>

#include "common/log.h"
#include "common/thread_name.h"
#include "native_audio/emitter.h"
#include "native_audio/events.h"
#include "native_audio/mic_stream.h"
#include "system_audio/loopback.h"

namespace tolvek::native_audio {
namespace {

// A thread named for the system (cut to 15 bytes) whose body can never take
// the process down: an exception ends the thread, as an ordinary return does.
template <typename Body>
Result<std::thread> spawn(std::string_view name, Body body) {
  try {
    return std::thread([name, body = std::move(body)]() mutable {
      set_current_thread_name(name);
      try {
        body();
      } catch (const std::exception& e) {
        LOG_ERROR(kLogTarget, "fin anormale d’un fil audio", {"thread", std::string(name)}, {"erreur", e.what()});
      }
    });
  } catch (const std::system_error& e) {
    return make_error(e.code().message());
  }
}

void join(std::optional<std::thread>& thread) {
  if (thread && thread->joinable()) thread->join();
  thread.reset();
}

Status stop_capture(NativeAudioState& state) {
  stop_running(*state.running);
  {
    std::lock_guard lock(state.threads_mutex);
    if (state.threads) {
      join(state.threads->stream);
      join(state.threads->loopback);
      join(state.threads->emitter);
      state.threads.reset();
    }
    state.paused->store(false);
  }
  return {};
}

shell::Json null_answer() { return shell::Json(nullptr); }

}  // namespace

NativeAudioState::NativeAudioState(std::shared_ptr<platform::AudioBackend> audio_backend_in,
                                   std::shared_ptr<platform::LoopbackSource> loopback_source_in)
    : audio_backend(std::move(audio_backend_in)), loopback_source(std::move(loopback_source_in)) {}

NativeAudioState::~NativeAudioState() { (void)stop_capture(*this); }

Result<shell::Json> start_native_capture(shell::App& app, NativeAudioState& state,
                                         std::optional<std::string> device_name,
                                         std::optional<bool> capture_system_audio) {
  Status stopped = stop_capture(state);
  if (!stopped) return make_error(stopped.error());

  auto running = state.running;
  running->store(true);
  state.paused->store(false);

  auto [mic_tx, mic_rx] = make_channel<MicBlock>(kMicChannelCapacity);
  auto [open_tx, open_rx] = make_channel<Result<uint32_t>>();
  auto dropped = std::make_shared<DroppedCounter>(0);

  auto stream = spawn(kStreamThreadName,
                      [inputs = MicStreamInputs{app, state.audio_backend, std::move(device_name), std::move(mic_tx),
                                                std::move(open_tx), running, dropped}]() mutable {
                        mic_stream_thread(std::move(inputs));
                      });
  if (!stream) {
    stop_running(*running);
    return make_error(fmt::format("Thread stream audio: {}", stream.error()));
  }

  auto opened = open_rx.recv_for(state.open_timeout);
  if (!opened || !opened->ok()) {
    stop_running(*running);
    stream->join();
    if (!opened)
      return make_error(
          "Délai dépassé à l’ouverture du microphone. Vérifiez les permissions Micro (Réglages système → "
          "Confidentialité) pour Velkaro Tolvek.");
    return make_error(opened->error());
  }
  const uint32_t mic_rate = opened->value();

  CaptureThreads threads;
  threads.stream = std::move(*stream);
  std::optional<Receiver<system_audio::LoopbackBlock>> loopback_rx;
  if (capture_system_audio.value_or(false)) {
    auto [loop_tx, loop_rx] = make_channel<system_audio::LoopbackBlock>(system_audio::kLoopbackChannelCapacity);
    auto loopback =
        spawn(system_audio::kLoopbackThreadName, [source = state.loopback_source, tx = std::move(loop_tx), running,
                                                  report = on_loopback_unavailable(app)]() mutable {
          system_audio::loopback_capture_thread(*source, std::move(tx), running, std::move(report));
        });
    if (loopback) {
      LOG_INFO(kLogTarget, "loopback système lancé (async, le micro n’attend pas)");
      threads.loopback = std::move(*loopback);
      loopback_rx = std::move(loop_rx);
    } else {
      on_loopback_unavailable(app)(fmt::format(
          "Impossible de capter le son de l’ordinateur (loopback WASAPI). Vérifiez le périphérique de lecture par "
          "défaut. ({})",
          loopback.error()));
    }
  }

  auto emitter = spawn(kEmitterThreadName, [inputs = EmitterInputs{app, std::move(mic_rx), std::move(loopback_rx),
                                                                    running, state.paused, dropped, mic_rate}]() mutable {
    audio_emitter_thread(std::move(inputs));
  });
  if (!emitter) {
    stop_running(*running);
    join(threads.stream);
    join(threads.loopback);
    return make_error(fmt::format("Thread émission audio: {}", emitter.error()));
  }
  threads.emitter = std::move(*emitter);

  std::lock_guard lock(state.threads_mutex);
  state.threads = std::move(threads);
  return null_answer();
}

Result<shell::Json> stop_native_capture(NativeAudioState& state) {
  Status stopped = stop_capture(state);
  if (!stopped) return make_error(stopped.error());
  return null_answer();
}

Result<shell::Json> pause_native_capture(NativeAudioState& state) {
  state.paused->store(true);
  return null_answer();
}

Result<shell::Json> resume_native_capture(NativeAudioState& state) {
  state.paused->store(false);
  return null_answer();
}

}  // namespace tolvek::native_audio
