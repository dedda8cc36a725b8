// One hour of 48 kHz stereo microphone audio and 48 kHz stereo computer
// sound through the whole emitter (first channel, mono mix-down, 16 kHz
// conversion, levels, mixing, WAV chunks, base64 and the event payloads), in
// process, against the same audio through the speexdsp resampler alone.

#include <speex/speex_resampler.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "native_audio/emitter.h"
#include "native_audio/mic_stream.h"
#include "system_audio/loopback.h"

namespace {

using namespace tolvek;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 48000;
constexpr size_t kFrames = 480;  // one 10 ms buffer of the audio layer
constexpr int kSeconds = 3600;
// 48000 / 480 gives 100 buffers a second, so the hour is 360000 rounds. The division is in
// integers: a buffer size that does not divide the rate would make the simulated hour shorter than
// kSeconds.
constexpr size_t kBuffersPerSecond = kRate / kFrames;
constexpr size_t kTableSeconds = 10;

// The web side is not there: events are counted and dropped.
class CountingApp : public shell::App {
 public:
  shell::Window* window(std::string_view) override { return nullptr; }
  void exit(int) override {}
  Status emit(std::string_view, const shell::Json& payload) override {
    bytes += payload.size();
    ++events;
    return {};
  }
  // Goes through emit, so a targeted event is counted like a broadcast one; the target itself is
  // dropped.
  Status emit_to(std::string_view, std::string_view, const shell::Json& payload) override {
    return emit({}, payload);
  }
  // The task runs inline and has finished when this returns, which agrees with is_main_thread
  // answering true and needs no event loop.
  Status run_on_main_thread(std::function<void()> task) override {
    task();
    return {};
  }
  bool is_main_thread() const override { return true; }
  size_t events = 0;
  size_t bytes = 0;
};

// Speech-like and music-like stereo signals, cycled.
std::vector<float> make_table(float base, float wobble) {
  std::vector<float> table(kTableSeconds * kRate * 2);
  for (size_t i = 0; i < table.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The envelope swings between 0 and 1, so the left channel peaks at 0.3 at most and stays well
    // inside the float range of -1 to 1.
    const auto v = static_cast<float>(0.3 * std::sin(2 * M_PI * base * t) * (0.5 + 0.5 * std::sin(2 * M_PI * wobble * t)));
    table[2 * i] = v;
    table[2 * i + 1] = 0.8f * v;
  }
  return table;
}

// Plays the hour on one thread: each round hands over one microphone buffer and one computer sound
// block, then lets the emitter pass over both receivers. Returns the wall time spent and sets
// events to the number the app counted.
double emitter_seconds(const std::vector<float>& mic, const std::vector<float>& sys, size_t& events) {
  // Declared first, so it is destroyed after everything built on it below.
  CountingApp app;
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto dropped = std::make_shared<native_audio::DroppedCounter>(0);
  auto [mic_tx, mic_rx] = make_channel<native_audio::MicBlock>(native_audio::kMicChannelCapacity);
  auto [sys_tx, sys_rx] = make_channel<system_audio::LoopbackBlock>(system_audio::kLoopbackChannelCapacity);
  auto listeners = std::make_shared<native_audio::MicListeners>();
  const native_audio::CaptureEvents owner_events(app, std::string(native_audio::kDefaultOwner));
  (void)listeners->add({std::string(native_audio::kDefaultOwner), owner_events, std::move(mic_tx), running, dropped});
  native_audio::MicBlockSink sink(listeners, running, 2);
  const platform::LoopbackFormat format{2, kRate, platform::LoopbackSampleKind::F32};
  const auto start = Clock::now();
  native_audio::MixedEmitter emitter(owner_events, kRate, start);
  native_audio::DropReporter drops;
  const size_t table_buffers = kTableSeconds * kBuffersPerSecond;
  // A simulated clock: it advances 10 ms a buffer without sleeping, so the emitter is given
  // timestamps covering an hour while the loop runs at full speed.
  auto now = start;
  for (size_t n = 0; n < kSeconds * kBuffersPerSecond; ++n) {
    // Counted in floats, two per frame: buffer 999 starts at 959040 and ends exactly at the
    // table's 960000, and buffer 1000 starts again at 0.
    const size_t offset = (n % table_buffers) * kFrames * 2;
    sink(platform::SampleBuffer(std::span<const float>(mic.data() + offset, kFrames * 2)));
    (void)sys_tx.try_send(system_audio::LoopbackBlock{
        system_audio::mono_samples(format, {sys.data() + offset, kFrames}), kRate});
    now += std::chrono::milliseconds(10);
    drops.check(owner_events, *dropped);
    emitter.pass(mic_rx, sys_rx, false, now);
  }
  // Called before the events and the clock are read, so the closing work counts in both.
  emitter.finish(mic_rx, sys_rx, false, now);
  events = app.events;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The baseline: both sources resampled in stereo, without mix-down, encoding or events. Each state
// lives for the whole run, as the filter carries its history from one buffer to the next.
double speex_seconds(const std::vector<float>& mic, const std::vector<float>& sys) {
  int error = 0;
  SpeexResamplerState* mic_rs = speex_resampler_init(2, kRate, 16000, SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
  SpeexResamplerState* sys_rs = speex_resampler_init(2, kRate, 16000, SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
  std::vector<float> out(kFrames * 2);
  const size_t table_buffers = kTableSeconds * kBuffersPerSecond;
  float sink = 0.0f;
  const auto start = Clock::now();
  for (size_t n = 0; n < kSeconds * kBuffersPerSecond; ++n) {
    const size_t offset = (n % table_buffers) * kFrames * 2;
    for (auto [rs, audio] : {std::pair{mic_rs, &mic}, std::pair{sys_rs, &sys}}) {
      // Set again for every call, because the resampler overwrites them with the frames consumed
      // and produced per channel. At 48 to 16 kHz, 480 frames in give about 160 out, so out has
      // ample room.
      spx_uint32_t in_len = kFrames, out_len = kFrames;
      speex_resampler_process_interleaved_float(rs, audio->data() + offset, &in_len, out.data(), &out_len);
      sink += out[0];
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  speex_resampler_destroy(mic_rs);
  speex_resampler_destroy(sys_rs);
  if (sink == 12345.0f) std::puts("");  // keeps the work observable
  return seconds;
}

}  // namespace

int main() {
  // Each frequency completes whole cycles in the 10 s table (0.5 Hz makes 5, 220 Hz makes 2200),
  // so cycling it brings no jump at the seam.
  const auto mic = make_table(220.0f, 3.0f);
  const auto sys = make_table(440.0f, 0.5f);
  size_t events = 0;
  const double emitter = emitter_seconds(mic, sys, events);
  const double speex = speex_seconds(mic, sys);
  const double per_second_us = emitter / kSeconds * 1e6;
  std::printf("audio emitter, 1 h of 48 kHz stereo microphone + computer sound (%zu events)\n", events);
  std::printf("  emitter:   %.3f s total, %.1f µs per second of audio, %.4f %% of one core, %.0f× real time\n", emitter,
              per_second_us, emitter / kSeconds * 100.0, kSeconds / emitter);
  std::printf("  speexdsp resampler alone: %.3f s total, %.1f µs per second of audio\n", speex, speex / kSeconds * 1e6);
  std::printf("  ratio emitter / speexdsp: %.2f\n", emitter / speex);
  // 0.05 % of the hour is 1.8 s in total, or 500 µs per second of audio. A missed target changes
  // only this text, not the exit status.
  std::printf("  target: at most 0.05 %% of one core (%s)\n", emitter / kSeconds * 100.0 <= 0.05 ? "met" : "NOT met");
  return 0;
}
