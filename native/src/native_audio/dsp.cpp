#include "native_audio/dsp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvek::native_audio {

Resampler::Resampler(uint32_t source_rate)
    : ratio_(static_cast<double>(std::max<uint32_t>(source_rate, 1)) / 16000.0) {}

void Resampler::resample(std::span<const float> block, std::vector<float>& out) {
  const size_t n = block.size();
  if (n == 0) return;
  if (std::abs(ratio_ - 1.0) < std::numeric_limits<double>::epsilon()) {
    out.insert(out.end(), block.begin(), block.end());
    return;
  }
  const auto nd = static_cast<double>(n);
  double p = position_;
  while (p < nd) {
    const auto i = static_cast<size_t>(p);
    const auto f = static_cast<float>(p - static_cast<double>(i));
    const float a = block[i];
    const float b = i + 1 < n ? block[i + 1] : block[n - 1];
    out.push_back((1.0f - f) * a + f * b);
    p += ratio_;
  }
  position_ = p - nd;
  last_ = block[n - 1];
  ran_ = true;
}

float block_level(std::span<const float> samples, float gain) {
  if (samples.empty()) return 0.0f;
  float peak = 0.0f;
  double squares = 0.0;
  for (float x : samples) {
    peak = std::max(peak, std::abs(x));
    squares += static_cast<double>(x) * x;
  }
  const auto rms = static_cast<float>(std::sqrt(squares / static_cast<double>(samples.size())));
  return std::sqrt(std::min(1.0f, gain * (0.45f * peak + 0.55f * rms)));
}

float smooth_level(float current, float target) {
  const float k = target >= current ? 0.75f : 0.32f;
  return current + (target - current) * k;
}

float update_leak(float mic, float sys, float leak) {
  if (sys > 0.06f) {
    if (mic < 1.4f * sys) return 0.9f * leak + 0.1f * std::min(1.7f, std::max(0.0f, mic / sys));
    return leak;
  }
  return 0.995f * leak;
}

float mic_without_leak(float mic, float sys, float leak) {
  const float heard = sys * leak;
  return std::sqrt(std::max(0.0f, mic * mic - heard * heard));
}

}  // namespace tolvek::native_audio
