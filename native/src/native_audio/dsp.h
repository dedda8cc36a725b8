#pragma once
// Sample-level arithmetic of the emitter: conversion to 16 kHz, block levels
// and the estimate of how much of the loudspeakers the microphone hears.

#include <cstdint>
#include <span>
#include <vector>

namespace tolvek::native_audio {

inline constexpr float kMicGain = 16.0f;
inline constexpr float kSystemGain = 30.0f;

// Linear interpolation to 16 kHz. The fractional position is carried from
// one block to the next, so a long capture neither gains nor loses samples;
// a block is never read beyond its own last sample.
class Resampler {
 public:
  // A rate of 0 is read as 1 Hz (never an endless loop).
  explicit Resampler(uint32_t source_rate);
  // Appends the 16 kHz samples of one block to `out`.
  void resample(std::span<const float> block, std::vector<float>& out);

  double ratio() const { return ratio_; }
  double position() const { return position_; }
  bool has_run() const { return ran_; }
  float last_sample() const { return last_; }

 private:
  double ratio_;
  double position_ = 0.0;
  float last_ = 0.0f;
  bool ran_ = false;
};

// sqrt(min(1, gain × (0.45 × peak + 0.55 × rms))), 0 for an empty block.
float block_level(std::span<const float> samples, float gain);

// The smoothed level moves quickly up and slowly down.
float smooth_level(float current, float target);

// One step of the share of the computer sound heard by the microphone:
// `leak` follows mic ÷ sys while the computer plays and the user does not
// speak over it, and fades while the computer is silent.
float update_leak(float mic, float sys, float leak);
// The microphone level without the estimated share of the loudspeakers.
float mic_without_leak(float mic, float sys, float leak);

}  // namespace tolvek::native_audio
