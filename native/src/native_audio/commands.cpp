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

// Closes the microphone once no owner holds it any more. Its stream thread
// takes the stream down (some milliseconds of the sound server's round
// trips) behind the answer of the stop: nothing of that owner's audio comes
// from it any more, and the next open, or the end of the state, waits for it.
void close_unheld_microphone(NativeAudioState& state) {
  if (!state.captures.empty() || !state.microphone) return;
  stop_running(*state.microphone->running);
  join(state.closing_stream);
  state.closing_stream = std::move(state.microphone->stream);
  state.microphone.reset();
}

// Ends one owner's capture; the others go on. The caller holds the lock.
void stop_owner(NativeAudioState& state, std::string_view owner) {
  auto found = state.captures.find(owner);
  if (found == state.captures.end()) return;
  OwnerCapture capture = std::move(found->second);
  state.captures.erase(found);
  stop_running(*capture.running);
  // The stream hands this owner nothing more; with its channel's sender gone
  // the emitter wakes at once, sends what is queued and the last partial
  // block, and ends. Only then does the last owner close the stream.
  if (state.microphone) state.microphone->listeners->remove(owner);
  join(capture.loopback);
  join(capture.emitter);
  close_unheld_microphone(state);
}

// Opens the microphone for the first owner; the answer is the text the user
// sees when it cannot be opened.
Status open_microphone(NativeAudioState& state, std::optional<std::string> device_name) {
  join(state.closing_stream);
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto listeners = std::make_shared<MicListeners>();
  auto [open_tx, open_rx] = make_channel<Result<OpenedMicrophone>>();
  auto stream = spawn(kStreamThreadName, [inputs = MicStreamInputs{state.audio_backend, std::move(device_name),
                                                                   listeners, std::move(open_tx), running}]() mutable {
    mic_stream_thread(std::move(inputs));
  });
  if (!stream) return make_error(fmt::format("Thread stream audio: {}", stream.error()));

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
  state.microphone =
      SharedMicrophone{running, listeners, std::move(*stream), opened->value().sample_rate, opened->value().label};
  return {};
}

// A start that names another device than the open stream's keeps the
// stream: reopening it would cut the other owners' audio. Only the log says
// so, because the web side takes every capture warning as the end of its
// capture, and this capture works.
void note_other_device(const SharedMicrophone& microphone, const std::optional<std::string>& device_name,
                       const std::string& owner) {
  const std::string wanted = device_name ? normalized_device_name(*device_name) : std::string();
  if (wanted.empty() || normalized_device_name(microphone.label).find(wanted) != std::string::npos) return;
  LOG_WARN(kLogTarget,
           fmt::format("micro « {} » demandé, « {} » déjà ouvert pour une autre écoute — le flux en cours est gardé",
                       *device_name, microphone.label),
           {"owner", owner});
}

shell::Json null_answer() { return shell::Json(nullptr); }

std::string capture_key(std::string_view window, std::string_view owner) {
  return window.empty() ? std::string(owner) : fmt::format("{}/{}", window, owner);
}

}  // namespace

NativeAudioState::NativeAudioState(std::shared_ptr<platform::AudioBackend> audio_backend_in,
                                   std::shared_ptr<platform::LoopbackSource> loopback_source_in)
    : audio_backend(std::move(audio_backend_in)), loopback_source(std::move(loopback_source_in)) {}

NativeAudioState::~NativeAudioState() {
  std::lock_guard lock(mutex);
  while (!captures.empty()) stop_owner(*this, captures.begin()->first);
  join(closing_stream);
}

bool NativeAudioState::microphone_open() {
  std::lock_guard lock(mutex);
  return microphone.has_value();
}

std::vector<std::string> NativeAudioState::owners() {
  std::lock_guard lock(mutex);
  std::vector<std::string> names;
  for (const auto& [owner, capture] : captures) names.push_back(owner);
  return names;
}

bool NativeAudioState::paused(std::string_view owner) {
  std::lock_guard lock(mutex);
  auto found = captures.find(owner);
  return found != captures.end() && found->second.paused->load();
}

Result<shell::Json> start_native_capture(shell::App& app, NativeAudioState& state, const std::string& owner,
                                         std::optional<std::string> device_name,
                                         std::optional<bool> capture_system_audio, std::string_view window) {
  std::lock_guard lock(state.mutex);
  const std::string key = capture_key(window, owner);
  // A new start by the same owner of the same window replaces only that capture.
  stop_owner(state, key);

  if (state.microphone) {
    note_other_device(*state.microphone, device_name, owner);
  } else if (Status opened = open_microphone(state, std::move(device_name)); !opened) {
    return make_error(opened.error());
  }
  SharedMicrophone& microphone = *state.microphone;
  const CaptureEvents events(app, owner, std::string(window));

  OwnerCapture capture;
  capture.window = std::string(window);
  capture.running = std::make_shared<std::atomic<bool>>(true);
  capture.paused = std::make_shared<std::atomic<bool>>(false);
  auto running = capture.running;
  auto [mic_tx, mic_rx] = make_channel<MicBlock>(kMicChannelCapacity);
  auto dropped = std::make_shared<DroppedCounter>(0);
  // A stream that already failed is not joined: its owners were told and its
  // audio is gone, so this start fails with the same words.
  if (auto failure = microphone.listeners->add({key, events, std::move(mic_tx), running, dropped})) {
    close_unheld_microphone(state);
    return make_error(*failure);
  }

  std::optional<Receiver<system_audio::LoopbackBlock>> loopback_rx;
  if (capture_system_audio.value_or(false)) {
    auto [loop_tx, loop_rx] = make_channel<system_audio::LoopbackBlock>(system_audio::kLoopbackChannelCapacity);
    auto loopback =
        spawn(system_audio::kLoopbackThreadName, [source = state.loopback_source, tx = std::move(loop_tx), running,
                                                  report = on_loopback_unavailable(events)]() mutable {
          system_audio::loopback_capture_thread(*source, std::move(tx), running, std::move(report));
        });
    if (loopback) {
      LOG_INFO(kLogTarget, "loopback système lancé (async, le micro n’attend pas)", {"owner", owner});
      capture.loopback = std::move(*loopback);
      loopback_rx = std::move(loop_rx);
    } else {
      on_loopback_unavailable(events)(fmt::format(
          "Impossible de capter le son de l’ordinateur (loopback WASAPI). Vérifiez le périphérique de lecture par "
          "défaut. ({})",
          loopback.error()));
    }
  }

  auto emitter =
      spawn(kEmitterThreadName,
            [inputs = EmitterInputs{events, std::move(mic_rx), std::move(loopback_rx), running, capture.paused, dropped,
                                    microphone.sample_rate, state.level_period}]() mutable {
              audio_emitter_thread(std::move(inputs));
            });
  if (!emitter) {
    stop_running(*running);
    microphone.listeners->remove(key);
    join(capture.loopback);
    close_unheld_microphone(state);
    return make_error(fmt::format("Thread émission audio: {}", emitter.error()));
  }
  capture.emitter = std::move(*emitter);
  state.captures.emplace(key, std::move(capture));
  return null_answer();
}

Result<shell::Json> stop_native_capture(NativeAudioState& state, const std::string& owner, std::string_view window) {
  std::lock_guard lock(state.mutex);
  stop_owner(state, capture_key(window, owner));
  return null_answer();
}

Result<shell::Json> pause_native_capture(NativeAudioState& state, const std::string& owner, std::string_view window) {
  std::lock_guard lock(state.mutex);
  if (auto found = state.captures.find(capture_key(window, owner)); found != state.captures.end())
    found->second.paused->store(true);
  return null_answer();
}

Result<shell::Json> resume_native_capture(NativeAudioState& state, const std::string& owner, std::string_view window) {
  std::lock_guard lock(state.mutex);
  if (auto found = state.captures.find(capture_key(window, owner)); found != state.captures.end())
    found->second.paused->store(false);
  return null_answer();
}

void stop_window_captures(NativeAudioState& state, std::string_view window) {
  if (window.empty()) return;
  std::lock_guard lock(state.mutex);
  std::vector<std::string> gone;
  for (const auto& [key, capture] : state.captures)
    if (capture.window == window) gone.push_back(key);
  if (!gone.empty()) LOG_INFO(kLogTarget, "page disparue : ses captures s’arrêtent", {"window", std::string(window)});
  for (const auto& key : gone) stop_owner(state, key);
}

}  // namespace tolvek::native_audio
