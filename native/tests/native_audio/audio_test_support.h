#pragma once
// Helpers shared by the audio tests: reading back the WAV chunks and level
// events the emitter sent, and capturing log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "common/log.h"
#include "platform/fake/fake_app.h"

namespace tolvek::audio_test {

// The bytes of a chunk's base64 text.
inline std::vector<uint8_t> decoded_bytes(const std::string& text) {
  const std::string bytes = base64_decode(text).value();
  return {bytes.begin(), bytes.end()};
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
    if (e.event == "native-audio-chunk") chunks.push_back(decoded_bytes(e.payload["wavBase64"].get<std::string>()));
  return chunks;
}

inline std::vector<fake::EmittedEvent> events_named(fake::FakeApp& app, const std::string& name) {
  std::vector<fake::EmittedEvent> out;
  for (const auto& e : app.events())
    if (e.event == name) out.push_back(e);
  return out;
}

// The events of one capture owner (as the web capture of that owner takes
// them: sent to every window).
inline std::vector<fake::EmittedEvent> owner_events(fake::FakeApp& app, const std::string& name,
                                                    const std::string& owner) {
  std::vector<fake::EmittedEvent> out;
  for (const auto& e : events_named(app, name))
    if (e.target.empty() && e.payload.value("owner", std::string()) == owner) out.push_back(e);
  return out;
}

// The samples of every chunk of one owner, end to end.
inline std::vector<int16_t> owner_pcm(fake::FakeApp& app, const std::string& owner) {
  std::vector<int16_t> samples;
  for (const auto& e : owner_events(app, "native-audio-chunk", owner)) {
    const auto pcm = pcm_of(decoded_bytes(e.payload["wavBase64"].get<std::string>()));
    samples.insert(samples.end(), pcm.begin(), pcm.end());
  }
  return samples;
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
