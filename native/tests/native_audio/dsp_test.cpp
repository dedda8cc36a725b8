/*
 * Pins down the arithmetic behind the audio capture with inputs small enough to work out by hand.
 * The Resampler tests mostly feed one instance block after block, because its position between
 * samples outlives each call. The level and leak tests use plain functions: the caller keeps the
 * leak and passes it back in for the next step.
 */
#include "native_audio/dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace tolvek::native_audio {
namespace {

std::vector<float> ramp(float from, size_t n) {
  std::vector<float> out(n);
  std::iota(out.begin(), out.end(), from);
  return out;
}

TEST(Resampler, SixteenKilohertzPassesThroughUnchanged) {
  Resampler r(16000);
  const std::vector<float> block{0.1f, -0.2f, 0.3f, 0.99f};
  std::vector<float> out;
  r.resample(block, out);
  EXPECT_EQ(out, block);
  EXPECT_FALSE(r.has_run());
}

TEST(Resampler, FortyEightKilohertzBlocksOf480GiveExactly160Each) {
  Resampler r(48000);
  for (int i = 0; i < 200; ++i) {
    std::vector<float> out;
    r.resample(std::vector<float>(480, 0.25f), out);
    ASSERT_EQ(out.size(), 160u) << "block " << i;
  }
}

TEST(Resampler, FortyFourPointOneKilohertzKeepsItsLengthOverManyUnevenBlocks) {
  Resampler r(44100);
  std::vector<float> out;
  size_t total = 0;
  for (size_t i = 0; i < 5000; ++i) {
    // 37 and 997 share no factor, so the sizes run through every value from 1 to 997, including
    // blocks shorter than one step of 2.75625.
    const size_t n = (i * 37) % 997 + 1;
    r.resample(std::vector<float>(n, 0.0f), out);
    total += n;
  }
  EXPECT_NEAR(static_cast<double>(out.size()), static_cast<double>(total) / 2.75625, 1.0);
}

TEST(Resampler, CarriesThePositionAndNeverReadsTheNextBlock) {
  Resampler r(24000);  // ratio 1.5
  std::vector<float> out;
  r.resample(ramp(0.0f, 4), out);  // positions 0, 1.5, 3
  EXPECT_EQ(out, (std::vector<float>{0.0f, 1.5f, 3.0f}));
  // The next position would be 4.5, which becomes 0.5 once the 4 samples of this block are taken
  // off.
  EXPECT_DOUBLE_EQ(r.position(), 0.5);
  out.clear();
  r.resample(ramp(4.0f, 4), out);  // positions 0.5, 2, 3.5 (the last pairs 7 with itself)
  EXPECT_EQ(out, (std::vector<float>{4.5f, 6.0f, 7.0f}));
  EXPECT_FLOAT_EQ(r.last_sample(), 7.0f);
  out.clear();
  r.resample({}, out);
  EXPECT_TRUE(out.empty());
  EXPECT_DOUBLE_EQ(r.position(), 1.0);
}

// A step of 0 / 16000 would never move forward. The expected 16,000 outputs per input sample are
// those of a rate of 1.
TEST(Resampler, ZeroRateStillEnds) {
  Resampler r(0);
  std::vector<float> out;
  r.resample(std::vector<float>(2, 0.5f), out);
  EXPECT_NEAR(static_cast<double>(out.size()), 32000.0, 1.0);
}

TEST(BlockLevel, Formula) {
  struct Case {
    std::vector<float> samples;
    float gain;
    float expected;
  };
  // The level is sqrt(gain × (0.45 × peak + 0.55 × RMS)), capped at 1. A constant 0.01 has equal
  // peak and RMS: sqrt(16 × 0.01) = 0.4. The ±0.5 pair would give sqrt(8), hence the cap.
  const Case cases[] = {
      {{}, 16.0f, 0.0f},
      {std::vector<float>(100, 0.01f), 16.0f, 0.4f},
      {{0.5f, -0.5f}, 16.0f, 1.0f},
      {{0.001f, 0.0f}, 30.0f, std::sqrt(30.0f * (0.45f * 0.001f + 0.55f * std::sqrt(0.0000005f)))},
      {{-0.02f, 0.0f, 0.0f, 0.0f}, 30.0f, std::sqrt(30.0f * (0.45f * 0.02f + 0.55f * 0.01f))},
  };
  for (const auto& c : cases) EXPECT_NEAR(block_level(c.samples, c.gain), c.expected, 1e-6f);
}

TEST(LevelSmoothing, RisesFastFallsSlowly) {
  EXPECT_FLOAT_EQ(smooth_level(0.0f, 1.0f), 0.75f);
  EXPECT_FLOAT_EQ(smooth_level(1.0f, 0.0f), 0.68f);
  EXPECT_FLOAT_EQ(smooth_level(0.5f, 0.5f), 0.5f);
}

TEST(LeakEstimate, OneStep) {
  struct Case {
    float mic, sys, leak, expected;
  };
  // The leak moves a tenth of the way to mic / sys: 0.75 + 0.1 × (0.6 − 0.75) = 0.735. A silent
  // computer multiplies it by 0.995 instead.
  const Case cases[] = {
      {0.3f, 0.5f, 0.75f, 0.735f},     // the microphone hears the music: moves toward 0.6
      {0.9f, 0.5f, 0.75f, 0.75f},      // the user speaks over it: unchanged
      {0.0f, 0.5f, 0.75f, 0.675f},     // the microphone hears nothing of it
      {0.3f, 0.05f, 0.75f, 0.74625f},  // the computer is silent: fades
      {0.3f, 0.06f, 1.0f, 0.995f},     // 0.06 still counts as silent
  };
  for (const auto& c : cases) EXPECT_NEAR(update_leak(c.mic, c.sys, c.leak), c.expected, 1e-6f) << c.mic << " " << c.sys;
}

TEST(LeakEstimate, MicrophoneLevelWithoutTheLoudspeakers) {
  // Levels are subtracted as squares: sqrt(0.25 − 0.09) = 0.4. A leak larger than the microphone
  // level gives 0, not the root of a negative number.
  EXPECT_NEAR(mic_without_leak(0.5f, 0.3f, 1.0f), 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(mic_without_leak(0.1f, 0.5f, 0.75f), 0.0f);
  EXPECT_FLOAT_EQ(mic_without_leak(0.3f, 0.0f, 0.75f), 0.3f);
}

TEST(LeakEstimate, MusicHeardByTheMicrophoneIsTakenOut) {
  float leak = 0.75f;
  for (int i = 0; i < 300; ++i) leak = update_leak(0.3f, 0.5f, leak);
  EXPECT_NEAR(leak, 0.6f, 1e-4f);
  EXPECT_LT(mic_without_leak(0.3f, 0.5f, leak), 0.01f);
  // Long silence of the computer: the share fades and the microphone is taken whole.
  for (int i = 0; i < 2000; ++i) leak = update_leak(0.3f, 0.0f, leak);
  EXPECT_LT(leak, 0.001f);
  EXPECT_NEAR(mic_without_leak(0.3f, 0.0f, leak), 0.3f, 1e-4f);
}

}  // namespace
}  // namespace tolvek::native_audio
