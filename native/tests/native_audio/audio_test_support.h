#pragma once
// Helpers shared by the audio tests: reading back the WAV chunks and level
// events the emitter sent, and capturing log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "platform/fake/fake_app.h"

namespace tolvek::audio_test {

inline std::vector<uint8_t> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

inline uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

inline std::vector<int16_t> pcm_of(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> samples;
  for (size_t at = 44; at + 1 < wav.size(); at += 2)
    samples.push_back(static_cast<int16_t>(wav[at] | (wav[at + 1] << 8)));
  return samples;
}

// The WAV files of every native-audio-chunk event, in order.
inline std::vector<std::vector<uint8_t>> chunks_of(fake::FakeApp& app) {
  std::vector<std::vector<uint8_t>> chunks;
  for (const auto& e : app.events())
    if (e.event == "native-audio-chunk") chunks.push_back(base64_decode(e.payload["wavBase64"].get<std::string>()));
  return chunks;
}

inline std::vector<fake::EmittedEvent> events_named(fake::FakeApp& app, const std::string& name) {
  std::vector<fake::EmittedEvent> out;
  for (const auto& e : app.events())
    if (e.event == name) out.push_back(e);
  return out;
}

// Waits for what another thread of the capture produces; the limit only
// keeps a broken build from hanging.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Collects what the logger writes while it lives.
class LogCapture {
 public:
  LogCapture() {
    (void)log::install(log::Filter(log::default_directives()), false);
    testing::internal::CaptureStdout();
  }
  ~LogCapture() {
    if (!taken_) (void)testing::internal::GetCapturedStdout();
  }
  std::string take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

}  // namespace tolvek::audio_test
