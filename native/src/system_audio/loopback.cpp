/*
 * Turns the packets of a loopback stream into mono float blocks and offers them to a channel until
 * a shared flag turns false. The thread function opens the source, then either hands a failure
 * text to its callback or runs the capture loop and stops the stream. Inside the loop a packet is
 * got, converted, sent and released in that order, because the conversion reads the packet's own
 * memory.
 */
#include "system_audio/loopback.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "common/log.h"

namespace tolvek::system_audio {
namespace {

constexpr std::string_view kUnavailable =
    "Impossible de capter le son de l’ordinateur (loopback WASAPI). Vérifiez le périphérique de lecture par défaut.";
constexpr auto kPollPause = std::chrono::milliseconds(8);
constexpr auto kRetryPause = std::chrono::milliseconds(10);

template <typename T>
float read_sample(const unsigned char* at, float scale) {
  // Going through a local copy also lets one function serve float, 16-bit and 32-bit samples.
  T value;
  std::memcpy(&value, at, sizeof(T));  // packets need not be aligned for T
  return static_cast<float>(value) * scale;
}

// Needs channels above zero and an out vector of at least that many frames. Samples are
// interleaved, so frame 2, channel 1 of a stereo packet is sample 5. With 16-bit samples 16384 and
// -8192 the scaled values are 0.5 and -0.25, and the frame becomes 0.125.
template <typename T>
void average_frames(const void* data, size_t frames, size_t channels, float scale, std::vector<float>& out) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t frame = 0; frame < frames; ++frame) {
    float sum = 0.0f;
    for (size_t ch = 0; ch < channels; ++ch) sum += read_sample<T>(bytes + (frame * channels + ch) * sizeof(T), scale);
    out[frame] = sum / static_cast<float>(channels);
  }
}

void capture_loop(platform::LoopbackStream& stream, const Sender<LoopbackBlock>& blocks,
                  const std::atomic<bool>& running) {
  const platform::LoopbackFormat& format = stream.format();
  const uint32_t rate = effective_rate(format);
  while (running.load()) {
    auto size = stream.next_packet_size();
    if (!size) {
      // A failed size query does not end the capture: it is retried after a pause until the flag
      // turns false.
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    size_t pending = *size;
    while (pending != 0) {
      auto packet = stream.get_buffer();
      // Without a packet there is nothing to release, so control goes back to the outer loop.
      if (!packet) break;
      // Once the flag is false the pending packets are still taken and released, but no longer
      // sent.
      if (packet->frames != 0 && running.load())
        (void)blocks.try_send(LoopbackBlock{mono_samples(format, *packet), rate});
      (void)stream.release_buffer();
      auto next = stream.next_packet_size();
      if (!next) break;
      pending = *next;
    }
    std::this_thread::sleep_for(kPollPause);
  }
}

}  // namespace

std::string loopback_failure_text(const platform::LoopbackOpenFailure& failure) {
  using Kind = platform::LoopbackOpenFailure::Kind;
  switch (failure.kind) {
    case Kind::NoPlaybackDevice: return fmt::format("{} Aucun périphérique de lecture ({}).", kUnavailable, failure.error);
    case Kind::NoFormat: return fmt::format("{} (format mix nul).", kUnavailable);
    case Kind::StepFailed: break;
  }
  return fmt::format("{} ({}: {})", kUnavailable, failure.step, failure.error);
}

uint32_t effective_rate(const platform::LoopbackFormat& format) {
  // A rate of zero would give blocks no usable duration, so it is read as 48000.
  return format.sample_rate == 0 ? 48000 : format.sample_rate;
}

std::vector<float> mono_samples(const platform::LoopbackFormat& format, const platform::LoopbackPacket& packet) {
  std::vector<float> out(packet.frames, 0.0f);
  // A null pointer still yields one zero per frame, so 480 frames give 480 samples and the block
  // keeps its duration.
  if (packet.data == nullptr) return out;
  // Counting zero channels as one avoids a division by zero in the mean.
  const size_t channels = format.channels == 0 ? 1 : format.channels;
  switch (format.kind) {
    case platform::LoopbackSampleKind::F32: average_frames<float>(packet.data, packet.frames, channels, 1.0f, out); break;
    case platform::LoopbackSampleKind::I16:
      average_frames<int16_t>(packet.data, packet.frames, channels, 1.0f / 32768.0f, out);
      break;
    case platform::LoopbackSampleKind::I32:
      average_frames<int32_t>(packet.data, packet.frames, channels, 1.0f / 2147483648.0f, out);
      break;
  }
  return out;
}

void loopback_capture_thread(platform::LoopbackSource& source, Sender<LoopbackBlock> blocks,
                             std::shared_ptr<std::atomic<bool>> running, LoopbackUnavailable on_unavailable) {
  // The callback holds its own reference to the flag, so the source can poll it during a slow
  // set-up.
  auto opened = source.open([running] { return running->load(); });
  if (auto* failure = std::get_if<platform::LoopbackOpenFailure>(&opened)) {
    // The sender goes before the report, as the emitter may be waiting on it.
    { Sender<LoopbackBlock> released = std::move(blocks); }
    // A set-up abandoned because the capture stopped is no failure to report.
    if (on_unavailable && running->load()) on_unavailable(loopback_failure_text(*failure));
    return;
  }
  // The stream stays owned by the local variant, so this reference holds until the function
  // returns, after the stop.
  auto& stream = *std::get<std::unique_ptr<platform::LoopbackStream>>(opened);
  const platform::LoopbackFormat& format = stream.format();
  LOG_INFO(kLogTarget,
           fmt::format("WASAPI loopback démarré rate={} ch={} kind={}", effective_rate(format),
                       format.channels == 0 ? 1 : format.channels, platform::loopback_kind_name(format.kind)),
           {"thread", std::string(kLoopbackThreadName)});
  capture_loop(stream, blocks, *running);
  stream.stop();
}

}  // namespace tolvek::system_audio
