#pragma once
// The audio emitter: turns microphone blocks (and computer-sound blocks when
// asked) into 16 kHz WAV chunks and level events for the web side.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/channel.h"
#include "native_audio/dsp.h"
#include "native_audio/events.h"
#include "system_audio/loopback.h"

namespace tolvek::native_audio {

inline constexpr std::string_view kEmitterThreadName = "native-audio-emit";
inline constexpr size_t kChunkSamples = 4096;
inline constexpr size_t kBufferReserve = 8192;

using DroppedCounter = std::atomic<uint64_t>;

// Reports microphone blocks lost to a full channel: first at 8, then each
// time the total has doubled since the last report.
class DropReporter {
 public:
  void check(const CaptureEvents& events, const DroppedCounter& dropped);
  uint64_t threshold() const { return threshold_; }

 private:
  uint64_t threshold_ = 8;
};

// Mono float samples at the microphone's own rate.
using MicBlock = std::vector<float>;

// The log line of an owner's first microphone block (`make bench` times the
// press to it), written once per capture with the block's length, which is
// the device's own.
inline constexpr std::string_view kFirstBlockLog = "premier bloc micro de l’écoute";
class FirstBlockNote {
 public:
  void arrived(const CaptureEvents& events, const MicBlock& block);

 private:
  bool seen_ = false;
};

// How often a capture's level meter hears from it at most.
inline constexpr std::chrono::milliseconds kLevelPeriod{30};

// At most one level per period, the loudest since the last one sent. A meter
// shows no more than that, and a level for every 10 ms block queued a task
// per block on the main loop and in the page, which under load delayed the
// stop and the last words behind hundreds of them.
class LevelPacer {
 public:
  using Clock = std::chrono::steady_clock;
  struct Level {
    float level = 0.0f;
    float mic = 0.0f;
    float sys = 0.0f;
  };

  explicit LevelPacer(Clock::duration period) : period_(period) {}
  // The level to send now, or none while the period runs.
  std::optional<Level> offer(Level level, Clock::time_point now);

 private:
  Clock::duration period_;
  std::optional<Clock::time_point> last_sent_;
  std::optional<Level> loudest_;
};

// 16 kHz samples waiting to fill a chunk of 4,096.
class ChunkBuffer {
 public:
  explicit ChunkBuffer(CaptureEvents events);
  // Emits every full chunk.
  void append(std::span<const float> samples);
  // Emits what is left as one last, shorter chunk.
  void flush();
  size_t size() const { return samples_.size(); }

 private:
  CaptureEvents events_;
  std::vector<float> samples_;
};

// The microphone alone: every block gives its level to the pacer.
class MicOnlyEmitter {
 public:
  MicOnlyEmitter(CaptureEvents events, uint32_t mic_rate, LevelPacer::Clock::duration level_period = kLevelPeriod);
  void on_block(const MicBlock& block, bool paused, LevelPacer::Clock::time_point now = LevelPacer::Clock::now());
  // End of capture: what was captured before a pause is kept, what arrives
  // during one is not.
  void finish(bool paused);

 private:
  CaptureEvents events_;
  Resampler resampler_;
  std::vector<float> converted_;
  ChunkBuffer chunks_;
  FirstBlockNote first_;
  LevelPacer levels_;
};

// Microphone and computer sound mixed, with smoothed levels and the
// loudspeaker-leak estimate. Time is given by the caller.
class MixedEmitter {
 public:
  using Clock = std::chrono::steady_clock;
  MixedEmitter(CaptureEvents events, uint32_t mic_rate, Clock::time_point start,
               Clock::duration level_period = kLevelPeriod);

  // One pass over both channels; true when any block arrived.
  bool pass(Receiver<MicBlock>& mic, Receiver<system_audio::LoopbackBlock>& loopback, bool paused,
            Clock::time_point now);
  // End of capture: unless paused, everything still queued is taken, the
  // shorter side is padded with silence and all of it is sent.
  void finish(Receiver<MicBlock>& mic, Receiver<system_audio::LoopbackBlock>& loopback, bool paused,
              Clock::time_point now);

  float mic_level() const { return mic_level_; }
  float sys_level() const { return sys_level_; }
  float leak() const { return leak_; }
  size_t mic_waiting() const { return mic_buffer_.size(); }
  size_t sys_waiting() const { return sys_buffer_.size(); }

 private:
  bool drain(Receiver<MicBlock>& mic, Receiver<system_audio::LoopbackBlock>& loopback, Clock::time_point now);
  void mix(size_t count);
  void send_level(float level, float mic_only, Clock::time_point now);

  CaptureEvents events_;
  Resampler mic_resampler_;
  std::optional<Resampler> sys_resampler_;
  std::vector<float> mic_buffer_;
  std::vector<float> sys_buffer_;
  std::vector<float> mixed_;
  ChunkBuffer chunks_;
  Clock::time_point last_mic_, last_sys_, last_decay_, start_;
  float mic_level_ = 0.0f;
  float sys_level_ = 0.0f;
  float leak_ = 0.75f;
  bool sys_arrived_ = false;
  bool silence_warned_ = false;
  FirstBlockNote first_;
  LevelPacer levels_;
};

// One owner's emitter: it drains only that owner's channels and every event
// it sends names the owner.
struct EmitterInputs {
  CaptureEvents events;
  Receiver<MicBlock> mic;
  std::optional<Receiver<system_audio::LoopbackBlock>> loopback;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<std::atomic<bool>> paused;
  std::shared_ptr<DroppedCounter> dropped;
  uint32_t mic_rate;
  std::chrono::milliseconds level_period = kLevelPeriod;
};

void audio_emitter_thread(EmitterInputs inputs);

}  // namespace tolvek::native_audio
