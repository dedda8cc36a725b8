#pragma once
// 16 kHz mono 16-bit WAV files, as the web side receives each chunk of audio
// (in base64, common/base64.h).

#include <cstdint>
#include <span>
#include <vector>

namespace tolvek::native_audio {

inline constexpr uint32_t kChunkRate = 16000;
inline constexpr size_t kWavHeaderBytes = 44;

// A complete WAV file of the samples, clamped to [-1, 1].
std::vector<uint8_t> write_wav_pcm16(std::span<const float> samples);

}  // namespace tolvek::native_audio
