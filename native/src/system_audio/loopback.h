#pragma once
// Computer sound: the thread that records what the default playback device
// plays and hands it, as mono blocks, to the audio emitter.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.h"
#include "platform/loopback_capture.h"

namespace tolvek::system_audio {

inline constexpr std::string_view kLogTarget = "velkaro_tolvek::system_audio";
inline constexpr std::string_view kLoopbackThreadName = "system-audio-loopback";
inline constexpr size_t kLoopbackChannelCapacity = 64;

// One packet of computer sound, reduced to mono.
struct LoopbackBlock {
  std::vector<float> samples;
  uint32_t sample_rate = 48000;
};

// Called once, with the French text, when the loopback cannot be set up.
using LoopbackUnavailable = std::function<void(const std::string&)>;

// The text handed to the user when set-up fails at some step.
std::string loopback_failure_text(const platform::LoopbackOpenFailure& failure);

// The mean of each frame's channels; silence when the packet has no data.
std::vector<float> mono_samples(const platform::LoopbackFormat& format, const platform::LoopbackPacket& packet);

uint32_t effective_rate(const platform::LoopbackFormat& format);

// Runs until the running flag turns false (or set-up fails). Never blocks on
// the channel: a full channel loses the block.
void loopback_capture_thread(platform::LoopbackSource& source, Sender<LoopbackBlock> blocks,
                             std::shared_ptr<std::atomic<bool>> running, LoopbackUnavailable on_unavailable);

}  // namespace tolvek::system_audio
