/*
 * Checks the WAV writer and the Base64 encoder that carry a chunk of float samples. The cases pin
 * the exact header bytes, the sizes derived from the sample count, the conversion to 16 bits and a
 * full chunk's round trip through text.
 */
#include "native_audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio_test_support.h"

namespace tolvek::native_audio {
namespace {

TEST(WavChunk, FourSamplesGiveTheExactFile) {
  // Positive samples scale by 32767 and negative ones by 32768, cut toward zero: 0.5 gives 16383
  // (0x3FFF), -0.5 gives -16384 (0xC000), and 1.2 is clipped to 32767.
  const std::vector<float> samples{0.5f, -0.5f, 1.2f, -1.0f};
  const std::vector<uint8_t> expected{
      'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',  //
      16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0,              //
      2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0,                              //
      0xFF, 0x3F, 0x00, 0xC0, 0xFF, 0x7F, 0x00, 0x80};
  EXPECT_EQ(write_wav_pcm16(samples), expected);
}

TEST(WavChunk, SizesFollowTheSampleCount) {
  const auto wav = write_wav_pcm16(std::vector<float>(1000, 0.1f));
  ASSERT_EQ(wav.size(), 2044u);
  // The RIFF size leaves out its first 8 bytes, 2044 - 8; the data size is 1000 samples of 2
  // bytes.
  EXPECT_EQ(audio_test::read_u32(wav, 4), 2036u);
  EXPECT_EQ(audio_test::read_u32(wav, 40), 2000u);
  EXPECT_EQ(write_wav_pcm16(std::vector<float>(4096, 0.0f)).size(), 8236u);
}

TEST(WavChunk, OutOfRangeAndCorruptSamplesStayInRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples{std::nanf(""), inf, -inf, 2.0f, -2.0f, 1e-6f, -0.99999f};
  const auto pcm = audio_test::pcm_of(write_wav_pcm16(samples));
  // NaN becomes silence, and infinities land on the limits.
  EXPECT_EQ(pcm, (std::vector<int16_t>{0, 32767, -32768, 32767, -32768, 0, -32767}));
}

TEST(Base64, WholeChunkRoundTrips) {
  std::vector<float> samples(4096);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(static_cast<float>(i) * 0.01f);
  const auto wav = write_wav_pcm16(samples);
  const std::string text = base64_encode(wav);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(audio_test::decoded_bytes(text), wav);
}

}  // namespace
}  // namespace tolvek::native_audio
