#include "native_audio/emitter.h"

#include <algorithm>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "common/log.h"
#include "native_audio/events.h"
#include "native_audio/wav.h"

namespace tolvek::native_audio {
namespace {

using namespace std::chrono_literals;

constexpr auto kMicWait = 200ms;
constexpr auto kIdlePause = 5ms;
constexpr auto kDecayPeriod = 16ms;
constexpr auto kSideSilent = 80ms;
constexpr auto kNoSoundDelay = 3s;
constexpr float kDecay = 0.88f;
constexpr size_t kZeroFillMax = 8192;

}  // namespace

void FirstBlockNote::arrived(const CaptureEvents& events, const MicBlock& block) {
  if (seen_) return;
  seen_ = true;
  // Its time in the log is when this owner's first sound reached the host.
  LOG_INFO(kLogTarget, kFirstBlockLog, {"owner", events.owner()}, {"samples", std::to_string(block.size())});
}

void DropReporter::check(const CaptureEvents& events, const DroppedCounter& dropped) {
  const uint64_t count = dropped.load();
  if (count < threshold_) return;
  threshold_ = count > std::numeric_limits<uint64_t>::max() / 2 ? std::numeric_limits<uint64_t>::max() : 2 * count;
  LOG_WARN(kLogTarget, fmt::format("{} bloc(s) micro perdus (canal plein)", count), {"owner", events.owner()});
  events.dropped(count);
}

std::optional<LevelPacer::Level> LevelPacer::offer(Level level, Clock::time_point now) {
  if (!loudest_ || level.level >= loudest_->level) loudest_ = level;
  if (last_sent_ && now - *last_sent_ < period_) return std::nullopt;
  last_sent_ = now;
  const Level sent = *loudest_;
  loudest_.reset();
  return sent;
}

ChunkBuffer::ChunkBuffer(CaptureEvents events) : events_(std::move(events)) { samples_.reserve(kBufferReserve); }

void ChunkBuffer::append(std::span<const float> samples) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  size_t offset = 0;
  while (samples_.size() - offset >= kChunkSamples) {
    const auto wav = write_wav_pcm16(std::span<const float>(samples_).subspan(offset, kChunkSamples));
    events_.chunk(wav);
    offset += kChunkSamples;
  }
  if (offset != 0) samples_.erase(samples_.begin(), samples_.begin() + static_cast<ptrdiff_t>(offset));
}

void ChunkBuffer::flush() {
  if (samples_.empty()) return;
  events_.chunk(write_wav_pcm16(samples_));
  samples_.clear();
}

MicOnlyEmitter::MicOnlyEmitter(CaptureEvents events, uint32_t mic_rate, LevelPacer::Clock::duration level_period)
    : events_(events), resampler_(mic_rate), chunks_(std::move(events)), levels_(level_period) {
  converted_.reserve(kBufferReserve);
}

void MicOnlyEmitter::on_block(const MicBlock& block, bool paused, LevelPacer::Clock::time_point now) {
  first_.arrived(events_, block);
  if (paused) return;
  converted_.clear();
  resampler_.resample(block, converted_);
  if (converted_.empty()) return;
  const float level = block_level(converted_, kMicGain);
  if (auto sent = levels_.offer({level, level, 0.0f}, now)) events_.level(sent->level, sent->mic, sent->sys);
  chunks_.append(converted_);
}

void MicOnlyEmitter::finish(bool paused) {
  if (!paused) chunks_.flush();
}

MixedEmitter::MixedEmitter(CaptureEvents events, uint32_t mic_rate, Clock::time_point start,
                           Clock::duration level_period)
    : events_(events),
      mic_resampler_(mic_rate),
      chunks_(std::move(events)),
      last_mic_(start),
      last_sys_(start),
      last_decay_(start),
      start_(start),
      levels_(level_period) {
  mic_buffer_.reserve(kBufferReserve);
  sys_buffer_.reserve(kBufferReserve);
  mixed_.reserve(kBufferReserve);
}

bool MixedEmitter::drain(Receiver<MicBlock>& mic, Receiver<system_audio::LoopbackBlock>& loopback,
                         Clock::time_point now) {
  bool arrived = false;
  while (auto block = mic.try_recv()) {
    arrived = true;
    first_.arrived(events_, *block);
    const size_t before = mic_buffer_.size();
    mic_resampler_.resample(*block, mic_buffer_);
    const float level = block_level(std::span<const float>(mic_buffer_).subspan(before), kMicGain);
    last_mic_ = now;
    mic_level_ = smooth_level(mic_level_, level);
  }
  while (auto block = loopback.try_recv()) {
    arrived = true;
    if (!sys_resampler_) sys_resampler_.emplace(std::max<uint32_t>(block->sample_rate, 1));
    const size_t before = sys_buffer_.size();
    sys_resampler_->resample(block->samples, sys_buffer_);
    const float level = std::max(block_level(block->samples, kSystemGain),
                                 block_level(std::span<const float>(sys_buffer_).subspan(before), kSystemGain));
    last_sys_ = now;
    sys_level_ = smooth_level(sys_level_, level);
    sys_arrived_ = true;
  }
  return arrived;
}

void MixedEmitter::send_level(float level, float mic_only, Clock::time_point now) {
  if (auto sent = levels_.offer({level, mic_only, sys_level_}, now)) events_.level(sent->level, sent->mic, sent->sys);
}

void MixedEmitter::mix(size_t count) {
  for (size_t i = 0; i < count; ++i) mixed_.push_back(std::clamp(mic_buffer_[i] + sys_buffer_[i], -1.0f, 1.0f));
  mic_buffer_.erase(mic_buffer_.begin(), mic_buffer_.begin() + static_cast<ptrdiff_t>(count));
  sys_buffer_.erase(sys_buffer_.begin(), sys_buffer_.begin() + static_cast<ptrdiff_t>(count));
  chunks_.append(mixed_);
  mixed_.clear();
}

bool MixedEmitter::pass(Receiver<MicBlock>& mic, Receiver<system_audio::LoopbackBlock>& loopback, bool paused,
                        Clock::time_point now) {
  const bool arrived = drain(mic, loopback, now);

  if (now - last_decay_ >= kDecayPeriod) {
    last_decay_ = now;
    if (now - last_mic_ > kSideSilent) mic_level_ *= kDecay;
    if (now - last_sys_ > kSideSilent) sys_level_ *= kDecay;
  }

  if (!silence_warned_ && !sys_arrived_ && now - start_ >= kNoSoundDelay) {
    silence_warned_ = true;
    LOG_WARN(kLogTarget, "aucun bloc loopback reçu après 3 s — le son ordinateur n’arrive pas",
             {"owner", events_.owner()});
    events_.message(kWarningEvent,
                    "Le son de l’ordinateur n’arrive pas. Vérifiez que Velkaro Tolvek est autorisé dans Réglages "
                    "système → Confidentialité et sécurité → Enregistrement de l’écran, puis relancez l’écoute en "
                    "mode téléconsultation.");
  }

  leak_ = update_leak(mic_level_, sys_level_, leak_);
  const float mic_only = mic_without_leak(mic_level_, sys_level_, leak_);
  const float level = std::max(mic_only, sys_level_);
  if (arrived && !paused) send_level(level, mic_only, now);

  // A side that has gone quiet (no loopback at all, or a microphone that
  // stopped delivering) is taken as silence so the other side still flows.
  if (mic_buffer_.size() >= kChunkSamples && sys_buffer_.empty() && now - last_sys_ > kSideSilent) {
    sys_buffer_.assign(std::min(mic_buffer_.size(), kZeroFillMax), 0.0f);
  } else if (mic_buffer_.empty() && sys_buffer_.size() >= kChunkSamples && now - last_mic_ > kSideSilent) {
    mic_buffer_.assign(std::min(sys_buffer_.size(), kZeroFillMax), 0.0f);
  }

  const size_t count = std::min(mic_buffer_.size(), sys_buffer_.size());
  if (count > 0) {
    if (paused) {
      mic_buffer_.erase(mic_buffer_.begin(), mic_buffer_.begin() + static_cast<ptrdiff_t>(count));
      sys_buffer_.erase(sys_buffer_.begin(), sys_buffer_.begin() + static_cast<ptrdiff_t>(count));
    } else {
      send_level(level, mic_only, now);
      mix(count);
    }
  }
  return arrived;
}

void MixedEmitter::finish(Receiver<MicBlock>& mic, Receiver<system_audio::LoopbackBlock>& loopback, bool paused,
                          Clock::time_point now) {
  if (paused) return;
  drain(mic, loopback, now);
  const size_t count = std::max(mic_buffer_.size(), sys_buffer_.size());
  mic_buffer_.resize(count, 0.0f);
  sys_buffer_.resize(count, 0.0f);
  mix(count);
  chunks_.flush();
}

void audio_emitter_thread(EmitterInputs inputs) {
  DropReporter drops;
  if (!inputs.loopback) {
    MicOnlyEmitter emitter(inputs.events, inputs.mic_rate, inputs.level_period);
    while (inputs.running->load()) {
      drops.check(inputs.events, *inputs.dropped);
      auto block = inputs.mic.recv_for(kMicWait);
      if (!block) {
        if (inputs.mic.senders_gone()) break;
        continue;
      }
      emitter.on_block(*block, inputs.paused->load());
    }
    // Blocks queued before the stop carry the last words.
    const bool paused = inputs.paused->load();
    while (auto block = inputs.mic.try_recv()) emitter.on_block(*block, paused);
    emitter.finish(paused);
    return;
  }

  MixedEmitter emitter(inputs.events, inputs.mic_rate, MixedEmitter::Clock::now(), inputs.level_period);
  while (inputs.running->load()) {
    drops.check(inputs.events, *inputs.dropped);
    const bool arrived = emitter.pass(inputs.mic, *inputs.loopback, inputs.paused->load(), MixedEmitter::Clock::now());
    if (!arrived) std::this_thread::sleep_for(kIdlePause);
  }
  emitter.finish(inputs.mic, *inputs.loopback, inputs.paused->load(), MixedEmitter::Clock::now());
}

}  // namespace tolvek::native_audio
