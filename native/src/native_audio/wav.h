#pragma once
// 16 kHz mono 16-bit WAV files and their base64 text, as the web side
// receives each chunk of audio.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvek::native_audio {

inline constexpr uint32_t kChunkRate = 16000;
inline constexpr size_t kWavHeaderBytes = 44;

// A complete WAV file of the samples, clamped to [-1, 1].
std::vector<uint8_t> write_wav_pcm16(std::span<const float> samples);

// Standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);

}  // namespace tolvek::native_audio
