#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio_test_support.h"
#include "native_audio/commands.h"
#include "native_audio/mic_stream.h"
#include "platform/fake/fake_audio.h"

namespace tolvek::native_audio {
namespace {

using namespace std::chrono_literals;
using audio_test::chunks_of;
using audio_test::events_named;
using audio_test::eventually;
using platform::InputConfig;
using platform::SampleFormat;

fake::FakeMicrophone mic(std::string name, InputConfig config = {1, 16000, SampleFormat::F32}) {
  fake::FakeMicrophone m;
  m.name = std::move(name);
  m.config = config;
  return m;
}

TEST(DeviceChoice, CaseInsensitiveSubstringElseTheDefault) {
  fake::FakeAudioBackend backend;
  backend.devices = {mic("Micro interne"), mic("Casque USB Jabra"), fake::FakeMicrophone{}, mic("Micro ÉCOLE")};
  backend.default_device = 0;
  struct Case {
    std::optional<std::string> requested;
    std::string chosen;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {std::nullopt, "Micro interne", ""},
      {"", "Micro interne", ""},
      {" \t ", "Micro interne", ""},
      {"usb", "Casque USB Jabra", ""},
      {"  usb JABRA\n", "Casque USB Jabra", ""},
      {"école", "Micro ÉCOLE", ""},
      {"Inconnu", "Micro interne", "périphérique « Inconnu » introuvable — bascule sur le micro par défaut"},
      {"  Blue Yeti ", "Micro interne", "périphérique « Blue Yeti » introuvable — bascule sur le micro par défaut"},
  };
  auto host = backend.open_host([] { return true; });
  for (const auto& c : cases) {
    audio_test::LogCapture log;
    auto device = choose_device(*host, c.requested);
    const std::string lines = log.take();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name().value(), c.chosen) << c.requested.value_or("(null)");
    if (c.warning.empty())
      EXPECT_EQ(lines.find("WARN"), std::string::npos) << lines;
    else
      EXPECT_NE(lines.find(c.warning), std::string::npos) << lines;
  }
}

TEST(DeviceChoice, UnreadableListFallsBackToTheDefault) {
  fake::FakeAudioBackend backend;
  backend.devices = {mic("Micro interne"), mic("USB")};
  backend.default_device = 0;
  backend.list_fails = true;
  auto host = backend.open_host([] { return true; });
  audio_test::LogCapture log;
  auto device = choose_device(*host, std::string("usb"));
  EXPECT_NE(log.take().find("périphérique « usb » introuvable"), std::string::npos);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name().value(), "Micro interne");
}

TEST(MicBlocks, FirstChannelConvertedToFloat) {
  const std::vector<float> f32{0.5f, -0.5f, 0.25f, -0.25f};
  const std::vector<int16_t> i16{-32768, 16384, 32767};
  const std::vector<uint16_t> u16{0, 32768, 65535};
  struct Case {
    platform::SampleBuffer buffer;
    uint16_t channels;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {std::span<const float>(f32), 2, {0.5f, 0.25f}},
      {std::span<const float>(f32), 0, f32},  // no channel count: one channel
      {std::span<const int16_t>(i16), 1, {-1.0f, 0.5f, 32767.0f / 32768.0f}},
      {std::span<const uint16_t>(u16), 1, {-1.0f, 0.0f, 65535.0f / 32768.0f - 1.0f}},
      {std::span<const uint16_t>(u16), 3, {-1.0f}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_channel(c.buffer, c.channels), c.expected);
}

TEST(MicBlocks, AFullChannelCountsEveryLostBlock) {
  auto [tx, rx] = make_channel<MicBlock>(kMicChannelCapacity);
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto dropped = std::make_shared<DroppedCounter>(0);
  MicBlockSink sink(tx, running, dropped, 1);
  const std::vector<float> samples(480, 0.1f);
  for (int i = 0; i < 70; ++i) sink(std::span<const float>(samples));
  EXPECT_EQ(dropped->load(), 6u);
  running->store(false);
  (void)rx.try_recv();
  sink(std::span<const float>(samples));  // after a stop a buffer is ignored
  EXPECT_TRUE(tx.try_send(MicBlock{}));
}

TEST(MicErrors, EveryErrorIsLoggedTheFirstReachesTheWebSide) {
  fake::FakeApp app;
  MicErrorReporter reporter(app);
  audio_test::LogCapture log;
  reporter("périphérique retiré");
  reporter("flux fermé");
  const std::string lines = log.take();
  EXPECT_NE(lines.find("erreur flux micro: périphérique retiré"), std::string::npos);
  EXPECT_NE(lines.find("erreur flux micro: flux fermé"), std::string::npos);
  const auto errors = events_named(app, "native-audio-error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload.dump(),
            R"({"message":"Le microphone s’est interrompu (périphérique retiré). Vérifiez qu’aucune autre )"
            R"(application ne le monopolise, puis réessayez."})");
}

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    backend->devices = {mic("Micro interne")};
    backend->default_device = 0;
  }
  void TearDown() override { (void)stop_native_capture(state); }

  Result<shell::Json> start(std::optional<std::string> name = std::nullopt, bool system_audio = false) {
    return start_native_capture(app, state, std::move(name), system_audio);
  }
  void expect_idle() {
    EXPECT_FALSE(state.running->load());
    EXPECT_FALSE(state.paused->load());
    EXPECT_FALSE(state.threads.has_value());
    EXPECT_EQ(backend->streams_built(), backend->streams_dropped());
  }
  bool deliver(std::vector<float> samples) {
    return backend->deliver(platform::SampleBuffer(std::span<const float>(samples)));
  }

  fake::FakeApp app;
  std::shared_ptr<fake::FakeAudioBackend> backend = std::make_shared<fake::FakeAudioBackend>();
  std::shared_ptr<fake::FakeLoopbackSource> loopback = std::make_shared<fake::FakeLoopbackSource>();
  NativeAudioState state{backend, loopback};
};

TEST_F(CaptureTest, OpenFailuresAnswerTheirTextAndLeaveNothingRunning) {
  struct Case {
    std::string what;
    std::function<void(fake::FakeAudioBackend&)> script;
    std::string answer;
  };
  const Case cases[] = {
      {"no microphone", [](auto& b) { b.default_device.reset(); },
       "Aucun microphone détecté. Branchez un micro ou autorisez Tolvek dans les réglages Confidentialité du système."},
      {"no configuration", [](auto& b) { b.devices[0].config = make_error("occupé"); },
       "Config micro indisponible (Micro interne): occupé"},
      {"unreadable name", [](auto& b) {
         b.devices[0].name.reset();
         b.devices[0].config = make_error("occupé");
       },
       "Config micro indisponible (micro par défaut): occupé"},
      {"32-bit integers", [](auto& b) { b.devices[0].config = InputConfig{2, 48000, SampleFormat::I32}; },
       "Format micro non supporté (I32). Choisissez un autre périphérique."},
      {"24-bit integers", [](auto& b) { b.devices[0].config = InputConfig{2, 48000, SampleFormat::I24}; },
       "Format micro non supporté (I24). Choisissez un autre périphérique."},
      {"stream refused", [](auto& b) { b.devices[0].build_error = "refusé"; }, "Ouverture du micro impossible: refusé"},
      {"stream does not start", [](auto& b) { b.devices[0].play_error = "muet"; },
       "Impossible de démarrer le micro (Micro interne): muet"},
  };
  for (const auto& c : cases) {
    SetUp();
    c.script(*backend);
    auto answer = start();
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), c.answer) << c.what;
    expect_idle();
  }
}

TEST_F(CaptureTest, TheStartLineShowsTheFormatBeforeItIsRefused) {
  backend->devices[0].config = InputConfig{0, 44100, SampleFormat::I32};
  audio_test::LogCapture log;
  (void)start();
  EXPECT_NE(log.take().find("capture native démarrée sur « Micro interne » rate=44100 ch=1 format=I32"),
            std::string::npos);
}

TEST_F(CaptureTest, AMicrophoneThatNeverAnswersTimesOutAndIsReleased) {
  backend->devices[0].never_answers = true;
  state.open_timeout = 30ms;
  auto answer = start();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Délai dépassé à l’ouverture du microphone. Vérifiez les permissions Micro (Réglages système → "
            "Confidentialité) pour Velkaro Tolvek.");
  expect_idle();
}

TEST_F(CaptureTest, CapturedAudioReachesTheWebSideAsChunks) {
  ASSERT_TRUE(start().ok());
  EXPECT_TRUE(state.running->load());
  ASSERT_TRUE(backend->stream_playing());
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.5f)));
  ASSERT_TRUE(eventually([&] { return chunks_of(app).size() == 1; }));
  ASSERT_TRUE(deliver(std::vector<float>(100, 0.5f)));
  ASSERT_TRUE(eventually([&] { return events_named(app, "native-audio-level").size() == 6; }));
  ASSERT_TRUE(stop_native_capture(state).ok());
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 8236u);
  EXPECT_EQ(chunks[1].size(), 44u + 200u);
  expect_idle();
}

TEST_F(CaptureTest, StopWhenNothingRunsAnswersNullEveryTime) {
  for (int i = 0; i < 2; ++i) {
    auto answer = stop_native_capture(state);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
  }
  expect_idle();
}

TEST_F(CaptureTest, ANewStartReplacesTheRunningCapture) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(pause_native_capture(state).ok());
  ASSERT_TRUE(start().ok());
  EXPECT_EQ(backend->streams_built(), 2);
  EXPECT_EQ(backend->streams_dropped(), 1);
  EXPECT_FALSE(state.paused->load());
  EXPECT_TRUE(state.running->load());
}

// What a pause drops is decided by the emitter (see the emitter's tests);
// here: the microphone is not reopened and audio flows again on resume.
TEST_F(CaptureTest, PauseAndResumeKeepTheSameStream) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(pause_native_capture(state)->is_null());
  EXPECT_TRUE(state.paused->load());
  ASSERT_TRUE(resume_native_capture(state)->is_null());
  EXPECT_FALSE(state.paused->load());
  ASSERT_TRUE(deliver(std::vector<float>(10, 0.5f)));
  ASSERT_TRUE(eventually([&] { return events_named(app, "native-audio-level").size() == 3; }));
  EXPECT_EQ(backend->streams_built(), 1);
  EXPECT_TRUE(backend->stream_playing());
  ASSERT_TRUE(stop_native_capture(state).ok());
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]).size(), 10u);
}

TEST_F(CaptureTest, StopWhilePausedSendsNoPendingAudio) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(deliver(std::vector<float>(1000, 0.5f)));
  ASSERT_TRUE(eventually([&] { return events_named(app, "native-audio-level").size() == 3; }));
  ASSERT_TRUE(pause_native_capture(state).ok());
  ASSERT_TRUE(stop_native_capture(state).ok());
  EXPECT_TRUE(chunks_of(app).empty());
  expect_idle();
}

TEST_F(CaptureTest, UnknownDeviceStillStartsOnTheDefault) {
  backend->devices.push_back(mic("Casque"));
  audio_test::LogCapture log;
  auto answer = start(std::string("  Studio  "));
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(backend->last_opened(), "Micro interne");
  EXPECT_NE(log.take().find("périphérique « Studio » introuvable — bascule sur le micro par défaut"), std::string::npos);
}

TEST_F(CaptureTest, StreamErrorsGiveOneErrorEventAndTheCaptureGoesOn) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(backend->fail_stream("débranché"));
  ASSERT_TRUE(backend->fail_stream("débranché"));
  EXPECT_EQ(events_named(app, "native-audio-error").size(), 1u);
  EXPECT_TRUE(state.running->load());
}

TEST_F(CaptureTest, ComputerSoundThatCannotBeCapturedLeavesTheMicrophoneAlone) {
  loopback->failure = platform::LoopbackOpenFailure{platform::LoopbackOpenFailure::Kind::NoPlaybackDevice, "step",
                                                    "pas de sortie"};
  ASSERT_TRUE(start(std::nullopt, true).ok());
  ASSERT_TRUE(eventually([&] { return events_named(app, "native-audio-warning").size() == 1; }));
  EXPECT_EQ(events_named(app, "native-audio-warning")[0].payload["message"],
            "Impossible de capter le son de l’ordinateur (loopback WASAPI). Vérifiez le périphérique de lecture par "
            "défaut. Aucun périphérique de lecture (pas de sortie).");
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.25f)));
  ASSERT_TRUE(eventually([&] { return chunks_of(app).size() == 1; }));
  EXPECT_EQ(audio_test::pcm_of(chunks_of(app)[0]), std::vector<int16_t>(4096, 8191));
}

TEST_F(CaptureTest, ComputerSoundIsMixedIntoTheChunks) {
  loopback->format = {1, 16000, platform::LoopbackSampleKind::F32};
  std::vector<float> packet(4096, 0.5f);
  loopback->queue_packet(
      std::vector<uint8_t>(reinterpret_cast<uint8_t*>(packet.data()), reinterpret_cast<uint8_t*>(packet.data() + 4096)),
      4096);
  ASSERT_TRUE(start(std::nullopt, true).ok());
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.25f)));
  ASSERT_TRUE(eventually([&] { return chunks_of(app).size() == 1; }));
  EXPECT_EQ(audio_test::pcm_of(chunks_of(app)[0]), std::vector<int16_t>(4096, 24575));
  const auto level = events_named(app, "native-audio-level").back().payload;
  EXPECT_GT(level["sysLevel"].get<double>(), 0.5);
  ASSERT_TRUE(stop_native_capture(state).ok());
  EXPECT_EQ(loopback->stops(), 1);
  EXPECT_EQ(loopback->streams_released(), 1);
  EXPECT_TRUE(events_named(app, "native-audio-warning").empty());
}

}  // namespace
}  // namespace tolvek::native_audio
