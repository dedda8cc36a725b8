/*
 * Builds a whole WAV file in memory: a header appended field by field, then each float sample
 * turned into a 16-bit integer and stored low byte first.
 */
#include "native_audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvek::native_audio {
namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

int16_t to_pcm16(float x) {
  if (std::isnan(x)) return 0;  // a corrupt sample must not turn into noise or undefined behaviour
  x = std::clamp(x, -1.0f, 1.0f);
  // The two sides scale differently because int16_t reaches -32768 but only 32767: 1.0 gives
  // 32767, -1.0 gives -32768. The cast drops the fraction, so 0.5 (16383.5) gives 16383.
  const float scaled = x >= 0.0f ? x * 32767.0f : x * 32768.0f;
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

std::vector<uint8_t> write_wav_pcm16(std::span<const float> samples) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(kWavHeaderBytes + data_bytes);
  put_tag(out, "RIFF");
  // Counts what follows this field, so the 44-byte header less 8: two samples give 4 data bytes
  // and 40 here.
  put_u32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, kChunkRate);
  put_u32(out, kChunkRate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  put_tag(out, "data");
  put_u32(out, data_bytes);
  // The fields above fill exactly kWavHeaderBytes, so this only adds room for the samples; a field
  // added there must change the constant too.
  out.resize(kWavHeaderBytes + data_bytes);
  uint8_t* at = out.data() + kWavHeaderBytes;
  for (float x : samples) {
    const auto v = static_cast<uint16_t>(to_pcm16(x));
    *at++ = static_cast<uint8_t>(v);
    *at++ = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

}  // namespace tolvek::native_audio
