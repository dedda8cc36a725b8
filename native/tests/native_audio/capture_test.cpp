/*
 * Runs the capture code against a scripted microphone, loopback source and app, and checks what
 * reaches the web side. The first cases call device choice, block conversion, fan-out to owners
 * and error reporting directly; the fixture's cases go through the start, stop, pause and resume
 * commands. There, a test delivers samples to the fake stream, an emitter per owner turns them
 * into level and chunk events, and the test reads those back from the fake app. Emitters work on
 * other threads, so a test waits for the level count of an owner before it pauses, stops or
 * compares audio.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "audio_test_support.h"
#include "native_audio/commands.h"
#include "native_audio/mic_stream.h"
#include "native_audio/wav.h"
#include "platform/fake/fake_audio.h"

namespace tolvek::native_audio {
namespace {

using namespace std::chrono_literals;
using audio_test::chunks_of;
using audio_test::events_named;
using audio_test::eventually;
using audio_test::owner_events;
using audio_test::owner_pcm;
using platform::InputConfig;
using platform::SampleFormat;

// The default, mono float at 16 kHz, lets samples pass without resampling or downmixing, so the
// tests can equate the number of samples delivered with the number found in the chunks.
fake::FakeMicrophone mic(std::string name, InputConfig config = {1, 16000, SampleFormat::F32}) {
  fake::FakeMicrophone m;
  m.name = std::move(name);
  m.config = config;
  return m;
}

// The request is trimmed before the search, and one that is absent, empty or only blanks means the
// default without a warning. A name that matches nothing also ends on the default, but with a
// warning that quotes the trimmed text: "  Blue Yeti " is logged as « Blue Yeti ».
TEST(DeviceChoice, CaseInsensitiveSubstringElseTheDefault) {
  fake::FakeAudioBackend backend;
  // The accented name checks that case folding goes beyond ASCII: "école" has to find "Micro
  // ÉCOLE". The device built without a name or configuration of its own must not disturb the
  // search for the one after it.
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
    // One capture per case, because gtest allows a single stdout capture at a time. It is taken
    // before the assertions so that their failure text is printed rather than swallowed.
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

// When the devices cannot be listed, a request that would have matched "USB" is treated like an
// unknown name: same warning, same fallback, and no failure of the start.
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
  // The cases below hold spans into these three vectors, so the vectors have to outlive them.
  const std::vector<float> f32{0.5f, -0.5f, 0.25f, -0.25f};
  const std::vector<int16_t> i16{-32768, 16384, 32767};
  const std::vector<uint16_t> u16{0, 32768, 65535};
  struct Case {
    platform::SampleBuffer buffer;
    uint16_t channels;
    std::vector<float> expected;
  };
  // Only the first sample of each frame is kept: two channels over {0.5, -0.5, 0.25, -0.25} give
  // {0.5, 0.25}. Signed samples are divided by 32768, so -32768 becomes -1 and 16384 becomes 0.5.
  // Unsigned ones are divided by 32768 and then lowered by 1, so 32768 is silence.
  const Case cases[] = {
      {std::span<const float>(f32), 2, {0.5f, 0.25f}},
      {std::span<const float>(f32), 0, f32},  // no channel count: one channel
      {std::span<const int16_t>(i16), 1, {-1.0f, 0.5f, 32767.0f / 32768.0f}},
      {std::span<const uint16_t>(u16), 1, {-1.0f, 0.0f, 65535.0f / 32768.0f - 1.0f}},
      {std::span<const uint16_t>(u16), 3, {-1.0f}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_channel(c.buffer, c.channels), c.expected);
}

// Each owner has its own channel and counter: one owner's full channel costs
// only that owner blocks.
TEST(MicBlocks, EveryRunningOwnerGetsEachBlockAndCountsItsOwnLosses) {
  fake::FakeApp app;
  auto listeners = std::make_shared<MicListeners>();
  auto [slow_tx, slow_rx] = make_channel<MicBlock>(kMicChannelCapacity);
  auto [quick_tx, quick_rx] = make_channel<MicBlock>(kMicChannelCapacity);
  auto slow_running = std::make_shared<std::atomic<bool>>(true);
  auto quick_running = std::make_shared<std::atomic<bool>>(true);
  auto slow_dropped = std::make_shared<DroppedCounter>(0);
  auto quick_dropped = std::make_shared<DroppedCounter>(0);
  // add answers nothing when the owner has joined and an error text when it is refused, hence the
  // negative assertion.
  ASSERT_FALSE(listeners->add({"slow", CaptureEvents(app, "slow"), slow_tx, slow_running, slow_dropped}));
  ASSERT_FALSE(listeners->add({"quick", CaptureEvents(app, "quick"), quick_tx, quick_running, quick_dropped}));
  auto stream_running = std::make_shared<std::atomic<bool>>(true);
  MicBlockSink sink(listeners, stream_running, 1);
  const std::vector<float> samples(480, 0.1f);
  // Nobody reads the slow channel while the loop runs, so it fills after kMicChannelCapacity
  // blocks and the 6 sent after that are counted as lost. The quick channel is emptied after each
  // block and loses none.
  const size_t sent = kMicChannelCapacity + 6;
  size_t quick_blocks = 0;
  for (size_t i = 0; i < sent; ++i) {
    sink(std::span<const float>(samples));
    while (quick_rx.try_recv()) ++quick_blocks;
  }
  EXPECT_EQ(slow_dropped->load(), 6u);
  EXPECT_EQ(quick_dropped->load(), 0u);
  EXPECT_EQ(quick_blocks, sent);

  // An owner that stopped gets nothing and counts nothing.
  slow_running->store(false);
  (void)slow_rx.try_recv();
  sink(std::span<const float>(samples));
  EXPECT_EQ(slow_dropped->load(), 6u);
  // This read also empties the quick channel again, so a block found by the last check could only
  // come from the sink call made after the stream's stop.
  EXPECT_TRUE(quick_rx.try_recv());
  // After the stream's stop a buffer is ignored.
  stream_running->store(false);
  sink(std::span<const float>(samples));
  EXPECT_FALSE(quick_rx.try_recv());
}

// Two failures with two listeners give two log lines but only two events, one per listener, both
// carrying the text of the first failure.
TEST(MicErrors, EveryErrorIsLoggedTheFirstReachesEveryOwner) {
  fake::FakeApp app;
  auto listeners = std::make_shared<MicListeners>();
  auto [tx, rx] = make_channel<MicBlock>(kMicChannelCapacity);
  auto running = std::make_shared<std::atomic<bool>>(true);
  ASSERT_FALSE(
      listeners->add({"default", CaptureEvents(app, "default"), tx, running, std::make_shared<DroppedCounter>(0)}));
  // A capture of a window: its page knows it by its owner, in that window.
  ASSERT_FALSE(listeners->add({"ambient-widget/ambient", CaptureEvents(app, "ambient", "ambient-widget"), tx, running,
                               std::make_shared<DroppedCounter>(0)}));
  MicErrorReporter reporter(listeners);
  audio_test::LogCapture log;
  reporter("périphérique retiré");
  reporter("flux fermé");
  const std::string lines = log.take();
  EXPECT_NE(lines.find("erreur flux micro: périphérique retiré"), std::string::npos);
  EXPECT_NE(lines.find("erreur flux micro: flux fermé"), std::string::npos);
  const auto errors = events_named(app, "native-audio-error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].payload.dump(),
            R"({"message":"Le microphone s’est interrompu (périphérique retiré). Vérifiez qu’aucune autre )"
            R"(application ne le monopolise, puis réessayez.","owner":"default"})");
  EXPECT_EQ(errors[0].target, "");
  // The listener is registered under "ambient-widget/ambient", but the payload carries the bare
  // owner; the window shows only in the event's target.
  EXPECT_EQ(errors[1].payload["owner"], "ambient");
  EXPECT_EQ(errors[1].target, "ambient-widget");
  EXPECT_EQ(errors[1].payload["message"], errors[0].payload["message"]);
  // An owner coming after the failure is not added: it hears the failure.
  EXPECT_EQ(listeners->add({"late", CaptureEvents(app, "late"), tx, running, std::make_shared<DroppedCounter>(0)}),
            errors[0].payload["message"].get<std::string>());
}

// Drives the capture commands on fakes shared by all calls of one test. The helpers default to the
// owner "default", and the tests with several owners name each of them.
class CaptureTest : public testing::Test {
 protected:
  // Also called by hand inside a test to restore the device list and the default device after a
  // case has altered them, so anything a case may change on the backend belongs here.
  void SetUp() override {
    backend->devices = {mic("Micro interne")};
    backend->default_device = 0;
    // Every block is metered: the cases wait on the levels.
    state.level_period = 0ms;
  }
  // Some tests end with a capture still running, and a failed assertion can leave one at any
  // point. Stopping them here happens while the fixture's members are all still alive.
  void TearDown() override {
    for (const auto& owner : state.owners()) (void)stop_native_capture(state, owner);
  }

  Result<shell::Json> start(std::optional<std::string> name = std::nullopt, bool system_audio = false,
                            const std::string& owner = "default") {
    // No window is given, so the events go out with an empty target, which owner_events requires.
    // A capture started for a window has to be looked up with events_named instead.
    return start_native_capture(app, state, owner, std::move(name), system_audio);
  }
  Result<shell::Json> stop(const std::string& owner = "default") { return stop_native_capture(state, owner); }
  Result<shell::Json> pause(const std::string& owner = "default") { return pause_native_capture(state, owner); }
  Result<shell::Json> resume(const std::string& owner = "default") { return resume_native_capture(state, owner); }
  // The owner list and the microphone flag must be right as soon as the last stop has answered;
  // only the stream counts may lag, so only they are waited for. The check also holds when no
  // stream was ever built, as 0 equals 0.
  void expect_idle() {
    EXPECT_TRUE(state.owners().empty());
    EXPECT_FALSE(state.microphone_open());
    // The last stream is taken down behind the stop's answer.
    EXPECT_TRUE(eventually([&] { return backend->streams_built() == backend->streams_dropped(); }));
  }
  bool deliver(std::vector<float> samples) {
    // The span points into the parameter, so the samples live only as long as this call.
    return backend->deliver(platform::SampleBuffer(std::span<const float>(samples)));
  }
  // Waits until the owner's emitter has metered `blocks` blocks in all.
  bool metered(const std::string& owner, size_t blocks) {
    // The count must match exactly and runs over the whole test, including captures of this owner
    // that were since replaced. A block taken while paused gives no level event, so it must not be
    // counted; a count already passed makes the wait run out.
    return eventually([&] { return owner_events(app, "native-audio-level", owner).size() == blocks; });
  }

  // Order matters here: state is built from the two fakes, so they come before it. As the last
  // member it is also destroyed first, while the app and the fakes still exist.
  fake::FakeApp app;
  std::shared_ptr<fake::FakeAudioBackend> backend = std::make_shared<fake::FakeAudioBackend>();
  std::shared_ptr<fake::FakeLoopbackSource> loopback = std::make_shared<fake::FakeLoopbackSource>();
  NativeAudioState state{backend, loopback};
};

// Each way an open can fail has its own answer, and after each one no owner, open microphone or
// undropped stream may remain, including when the stream was built but refused to play.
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
         // The name only appears in a failure text, so the configuration has to fail as well to
         // show the replacement "micro par défaut".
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
    // Undoes the previous case's script; without it a missing default or a bad configuration would
    // carry over and hide the failure under test.
    SetUp();
    c.script(*backend);
    auto answer = start();
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), c.answer) << c.what;
    expect_idle();
  }
}

TEST_F(CaptureTest, TheStartLineShowsTheFormatBeforeItIsRefused) {
  // Zero channels are treated as one, so the line reads ch=1. I32 is a refused format, yet the
  // line must appear first, so the log tells what the device offered.
  backend->devices[0].config = InputConfig{0, 44100, SampleFormat::I32};
  audio_test::LogCapture log;
  (void)start();
  EXPECT_NE(log.take().find("capture native démarrée sur « Micro interne » rate=44100 ch=1 format=I32"),
            std::string::npos);
}

TEST_F(CaptureTest, AMicrophoneThatNeverAnswersTimesOutAndIsReleased) {
  backend->devices[0].never_answers = true;
  // Shortened so that the test waits 30 ms for the silent device rather than the normal limit.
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
  EXPECT_EQ(state.owners(), std::vector<std::string>{"default"});
  ASSERT_TRUE(backend->stream_playing());
  // 4096 samples are enough for a chunk to leave while the capture runs; the 100 delivered next
  // are too few and go out only with the stop.
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.5f)));
  ASSERT_TRUE(eventually([&] { return chunks_of(app).size() == 1; }));
  ASSERT_TRUE(deliver(std::vector<float>(100, 0.5f)));
  // The level event proves that the emitter has taken the short block. Stopping without this wait
  // would race with its arrival.
  ASSERT_TRUE(metered("default", 2));
  ASSERT_TRUE(stop().ok());
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 2u);
  // A WAV header of 44 bytes and 4096 samples of 2 bytes: 44 + 8192 = 8236.
  EXPECT_EQ(chunks[0].size(), 8236u);
  EXPECT_EQ(chunks[1].size(), 44u + 200u);
  for (const auto& e : app.events()) EXPECT_EQ(e.payload["owner"], "default") << e.event;
  expect_idle();
}

// The stop answers once the last words are out: the sound server's round
// trips that take the stream down come after, and the next start waits for
// them, so that two streams are never open at once.
TEST_F(CaptureTest, TheStopAnswersWithTheLastBlockBeforeTheStreamIsDown) {
  // While this flag is true the fake stream does not finish closing, which holds the teardown open
  // for as long as the test needs.
  auto closing = std::make_shared<std::atomic<bool>>(true);
  backend->devices[0].slow_close = closing;
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(deliver(std::vector<float>(100, 0.5f)));
  ASSERT_TRUE(metered("default", 1));
  // A stop that waited for the close would never answer: it is let go then.
  auto stopped = std::async(std::launch::async, [&] { return stop(); });
  const bool answered = stopped.wait_for(5s) == std::future_status::ready;
  // The assertion below leaves the test when it fails, and the destructor of a future from
  // std::async waits for its task. Without this release a failure would hang there instead of
  // being reported.
  if (!answered) closing->store(false);
  ASSERT_TRUE(answered) << "the stop waited for the stream to be down";
  ASSERT_TRUE(stopped.get().ok());
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].size(), 44u + 200u);
  EXPECT_FALSE(state.microphone_open());
  // The state already calls the microphone closed while the stream itself still exists; the two
  // are separate from the moment the stop answers.
  EXPECT_EQ(backend->streams_dropped(), 0);

  auto next = std::async(std::launch::async, [&] { return start(); });
  // These two checks are EXPECT and not ASSERT so that the release after them is always reached.
  // Returning here would leave the start blocked, and the destructor of its future with it.
  EXPECT_EQ(next.wait_for(20ms), std::future_status::timeout);
  EXPECT_EQ(backend->streams_built(), 1);
  closing->store(false);
  ASSERT_TRUE(next.get().ok());
  // Read without waiting: once the second start has answered, the first stream must already be
  // down.
  EXPECT_EQ(backend->streams_dropped(), 1);
  EXPECT_EQ(backend->streams_built(), 2);
}

TEST_F(CaptureTest, StopWhenNothingRunsAnswersNullEveryTime) {
  for (int i = 0; i < 2; ++i) {
    auto answer = stop();
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
  }
  expect_idle();
}

// With no other owner to keep the stream open, the new start closes it and builds another: two
// built, one dropped. The pause belonged to the replaced capture and does not pass to the new one.
TEST_F(CaptureTest, ANewStartReplacesTheRunningCapture) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(pause().ok());
  ASSERT_TRUE(start().ok());
  EXPECT_EQ(backend->streams_built(), 2);
  EXPECT_EQ(backend->streams_dropped(), 1);
  EXPECT_FALSE(state.paused("default"));
  EXPECT_EQ(state.owners(), std::vector<std::string>{"default"});
}

// What a pause drops is decided by the emitter (see the emitter's tests);
// here: the microphone is not reopened and audio flows again on resume.
TEST_F(CaptureTest, PauseAndResumeKeepTheSameStream) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(pause()->is_null());
  EXPECT_TRUE(state.paused("default"));
  ASSERT_TRUE(resume()->is_null());
  EXPECT_FALSE(state.paused("default"));
  ASSERT_TRUE(deliver(std::vector<float>(10, 0.5f)));
  ASSERT_TRUE(metered("default", 1));
  EXPECT_EQ(backend->streams_built(), 1);
  EXPECT_TRUE(backend->stream_playing());
  ASSERT_TRUE(stop().ok());
  // The 10 samples are far too few for a chunk of their own, so the stop sends them, and a single
  // chunk shows that nothing was lost or repeated around the pause.
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]).size(), 10u);
}

TEST_F(CaptureTest, StopWhilePausedSendsNoPendingAudio) {
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(deliver(std::vector<float>(1000, 0.5f)));
  // Makes sure the 1000 samples are already held by the emitter when the pause comes. The test is
  // about held audio being dropped at the stop, not about blocks that arrive while paused.
  ASSERT_TRUE(metered("default", 1));
  ASSERT_TRUE(pause().ok());
  ASSERT_TRUE(stop().ok());
  EXPECT_TRUE(chunks_of(app).empty());
  expect_idle();
}

// An unknown name is no error for the caller: the answer is the usual null, and only the log tells
// of the fallback.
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
  // Counted without waiting, so the event has to be out by the time fail_stream returns. The owner
  // stays listed: a stream error does not stop the capture, the web side has to do that.
  EXPECT_EQ(events_named(app, "native-audio-error").size(), 1u);
  EXPECT_EQ(state.owners(), std::vector<std::string>{"default"});
}

// A loopback that cannot be opened costs one warning event, not the start. The text is built from
// the failure's kind and detail; its step, "step", does not appear in it.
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
  // The conversion cuts the fraction off: 0.25 × 32767 = 8191.75 becomes 8191.
  EXPECT_EQ(audio_test::pcm_of(chunks_of(app)[0]), std::vector<int16_t>(4096, 8191));
}

TEST_F(CaptureTest, ComputerSoundIsMixedIntoTheChunks) {
  // The same rate and channel count as the microphone, so the packet's 4096 frames line up one to
  // one with the 4096 samples delivered.
  loopback->format = {1, 16000, platform::LoopbackSampleKind::F32};
  std::vector<float> packet(4096, 0.5f);
  // The source deals in raw bytes, so the floats are passed as 16384 bytes along with their count
  // of 4096 frames.
  loopback->queue_packet(
      std::vector<uint8_t>(reinterpret_cast<uint8_t*>(packet.data()), reinterpret_cast<uint8_t*>(packet.data() + 4096)),
      4096);
  ASSERT_TRUE(start(std::nullopt, true).ok());
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.25f)));
  ASSERT_TRUE(eventually([&] { return chunks_of(app).size() == 1; }));
  // The two sources are added: 0.25 + 0.5 = 0.75, and 0.75 × 32767 = 24575.25 is cut to 24575.
  EXPECT_EQ(audio_test::pcm_of(chunks_of(app)[0]), std::vector<int16_t>(4096, 24575));
  const auto level = events_named(app, "native-audio-level").back().payload;
  EXPECT_GT(level["sysLevel"].get<double>(), 0.5);
  ASSERT_TRUE(stop().ok());
  // Checked right after the stop without waiting: the loopback stream is released before the stop
  // answers, unlike the microphone's, which may close later.
  EXPECT_EQ(loopback->stops(), 1);
  EXPECT_EQ(loopback->streams_released(), 1);
  EXPECT_TRUE(events_named(app, "native-audio-warning").empty());
}

// Blocks of one value each, end to end, as 16-bit samples.
std::vector<int16_t> pcm(std::initializer_list<std::pair<size_t, float>> blocks) {
  std::vector<float> samples;
  for (auto [count, value] : blocks) samples.insert(samples.end(), count, value);
  // The expected samples pass through the WAV writer, so they get its float to 16-bit conversion
  // and can be compared exactly.
  return audio_test::pcm_of(write_wav_pcm16(samples));
}

TEST_F(CaptureTest, TwoOwnersShareOneStreamEachWithItsOwnChunks) {
  ASSERT_TRUE(start(std::nullopt, false, "dictation").ok());
  ASSERT_TRUE(deliver(std::vector<float>(1000, 0.1f)));
  // The first block must be taken before the second owner joins, which makes it audio that only
  // the dictation may have.
  ASSERT_TRUE(metered("dictation", 1));
  ASSERT_TRUE(start(std::nullopt, false, "ambient").ok());
  EXPECT_EQ(backend->streams_built(), 1);
  ASSERT_TRUE(deliver(std::vector<float>(3000, 0.2f)));
  ASSERT_TRUE(deliver(std::vector<float>(200, 0.3f)));
  ASSERT_TRUE(metered("dictation", 3));
  ASSERT_TRUE(metered("ambient", 2));

  // The consultation ends; the dictation's stream and chunks go on.
  ASSERT_TRUE(stop("ambient")->is_null());
  EXPECT_TRUE(backend->stream_playing());
  EXPECT_EQ(backend->streams_dropped(), 0);
  EXPECT_EQ(state.owners(), std::vector<std::string>{"dictation"});
  // The 3000 + 200 samples since this owner joined are too few to leave on their own, so the one
  // chunk is the one sent by its stop.
  EXPECT_EQ(owner_events(app, "native-audio-chunk", "ambient").size(), 1u);
  EXPECT_EQ(owner_pcm(app, "ambient"), pcm({{3000, 0.2f}, {200, 0.3f}}));
  ASSERT_TRUE(deliver(std::vector<float>(2000, 0.4f)));
  ASSERT_TRUE(metered("dictation", 4));
  ASSERT_TRUE(stop("dictation").ok());
  expect_idle();

  const auto dictation_chunks = owner_events(app, "native-audio-chunk", "dictation");
  // 1000 + 3000 + 200 + 2000 = 6200 samples: one chunk leaves during the capture and the stop
  // sends the rest. The other owner's stop in between must neither cut nor flush this one.
  ASSERT_EQ(dictation_chunks.size(), 2u);
  EXPECT_EQ(owner_pcm(app, "dictation"), pcm({{1000, 0.1f}, {3000, 0.2f}, {200, 0.3f}, {2000, 0.4f}}));
  for (const auto& e : app.events()) {
    const std::string owner = e.payload["owner"].get<std::string>();
    EXPECT_TRUE(owner == "dictation" || owner == "ambient") << e.event << " " << owner;
  }
}

// A pause acts on the blocks its emitter takes after it, so the paused owner
// is stopped while paused: what it held is not sent, the other owner misses
// nothing.
TEST_F(CaptureTest, APauseHoldsOnlyItsOwnersAudio) {
  ASSERT_TRUE(start(std::nullopt, false, "a").ok());
  ASSERT_TRUE(start(std::nullopt, false, "b").ok());
  ASSERT_TRUE(deliver(std::vector<float>(100, 0.1f)));
  ASSERT_TRUE(metered("a", 1));
  ASSERT_TRUE(metered("b", 1));
  ASSERT_TRUE(pause("a")->is_null());
  // Resuming an owner that is not paused is accepted and changes nothing, and it must not lift the
  // pause of the other.
  ASSERT_TRUE(resume("b")->is_null());
  EXPECT_TRUE(state.paused("a"));
  EXPECT_FALSE(state.paused("b"));
  ASSERT_TRUE(deliver(std::vector<float>(500, 0.5f)));
  ASSERT_TRUE(metered("b", 2));
  // Once the stop has answered, the emitter of this owner is done, so the counts read next are
  // final: one level from before the pause and none for the block of 500.
  ASSERT_TRUE(stop("a").ok());
  EXPECT_EQ(owner_events(app, "native-audio-level", "a").size(), 1u);
  EXPECT_TRUE(owner_events(app, "native-audio-chunk", "a").empty());
  ASSERT_TRUE(deliver(std::vector<float>(100, 0.25f)));
  ASSERT_TRUE(metered("b", 3));
  ASSERT_TRUE(stop("b").ok());
  EXPECT_EQ(owner_pcm(app, "b"), pcm({{100, 0.1f}, {500, 0.5f}, {100, 0.25f}}));
  expect_idle();
}

TEST_F(CaptureTest, ASecondStartOfTheSameOwnerReplacesOnlyItsCapture) {
  ASSERT_TRUE(start(std::nullopt, false, "a").ok());
  ASSERT_TRUE(start(std::nullopt, false, "b").ok());
  ASSERT_TRUE(pause("a").ok());
  ASSERT_TRUE(resume("a").ok());
  ASSERT_TRUE(deliver(std::vector<float>(1000, 0.5f)));
  ASSERT_TRUE(metered("a", 1));
  ASSERT_TRUE(metered("b", 1));
  ASSERT_TRUE(pause("a").ok());
  // The replaced capture was paused: its pending audio goes with it, and
  // the new one starts unpaused. b's capture does not notice.
  ASSERT_TRUE(start(std::nullopt, false, "a").ok());
  EXPECT_FALSE(state.paused("a"));
  EXPECT_TRUE(owner_events(app, "native-audio-chunk", "a").empty());
  // The 1000 samples of b are still pending, so no chunk of its own is expected yet. One appearing
  // here would mean that the restart of a had flushed b.
  EXPECT_TRUE(owner_events(app, "native-audio-chunk", "b").empty());
  EXPECT_EQ(backend->streams_built(), 1);
  EXPECT_EQ(backend->streams_dropped(), 0);
  ASSERT_TRUE(deliver(std::vector<float>(500, 0.25f)));
  // The count goes on across the replacement: one block metered by the old capture and one by the
  // new.
  ASSERT_TRUE(metered("a", 2));
  ASSERT_TRUE(metered("b", 2));
  ASSERT_TRUE(stop("b").ok());
  ASSERT_TRUE(stop("a").ok());
  EXPECT_EQ(owner_pcm(app, "a"), pcm({{500, 0.25f}}));
  EXPECT_EQ(owner_pcm(app, "b"), pcm({{1000, 0.5f}, {500, 0.25f}}));
  expect_idle();
}

TEST_F(CaptureTest, ComputerSoundGoesOnlyToTheOwnerThatAskedForIt) {
  loopback->format = {1, 16000, platform::LoopbackSampleKind::F32};
  std::vector<float> packet(4096, 0.5f);
  loopback->queue_packet(
      std::vector<uint8_t>(reinterpret_cast<uint8_t*>(packet.data()), reinterpret_cast<uint8_t*>(packet.data() + 4096)),
      4096);
  ASSERT_TRUE(start(std::nullopt, true, "ambient").ok());
  ASSERT_TRUE(start(std::nullopt, false, "dictation").ok());
  // Computer sound arrives on a path of its own. The microphone block is held back until the
  // packet has been taken, so that the two can be mixed into the same chunk.
  ASSERT_TRUE(eventually([&] { return loopback->packets_left() == 0; }));
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.25f)));
  ASSERT_TRUE(eventually([&] {
    return owner_events(app, "native-audio-chunk", "ambient").size() == 1 &&
           owner_events(app, "native-audio-chunk", "dictation").size() == 1;
  }));
  EXPECT_EQ(owner_pcm(app, "ambient"), std::vector<int16_t>(4096, 24575));
  EXPECT_EQ(owner_pcm(app, "dictation"), std::vector<int16_t>(4096, 8191));
  for (const auto& e : owner_events(app, "native-audio-level", "dictation")) {
    EXPECT_EQ(e.payload["sysLevel"], 0.0);
  }
  // The second owner did not ask for computer sound, so its start must not open the loopback. The
  // loopback ends with the owner that asked, while the shared microphone stream goes on.
  EXPECT_EQ(loopback->opens(), 1);
  ASSERT_TRUE(stop("ambient").ok());
  EXPECT_EQ(loopback->stops(), 1);
  EXPECT_TRUE(backend->stream_playing());
}

TEST_F(CaptureTest, TheSameOwnerInTwoWindowsIsTwoCapturesAndAGonePageStopsOnlyItsOwn) {
  ASSERT_TRUE(start_native_capture(app, state, "ambient", std::nullopt, false, "main").ok());
  ASSERT_TRUE(start_native_capture(app, state, "ambient", std::nullopt, false, "ambient-widget").ok());
  ASSERT_TRUE(start_native_capture(app, state, "dictation", std::nullopt, false, "main").ok());
  // A capture started for a window is listed as window/owner, and the list is in alphabetical
  // order, not in order of start. The same owner name in two windows therefore makes two separate
  // entries.
  EXPECT_EQ(state.owners(), (std::vector<std::string>{"ambient-widget/ambient", "main/ambient", "main/dictation"}));
  // Each capture's audio reaches its own window only: the widget's page
  // never hears the main window's consultation, nor the reverse.
  ASSERT_TRUE(deliver(std::vector<float>(4096, 0.25f)));
  const auto heard = [&](const std::string& window, const std::string& owner) {
    size_t n = 0;
    for (const auto& e : events_named(app, "native-audio-chunk"))
      if (e.target == window && e.payload["owner"] == owner) ++n;
    return n;
  };
  // One block of 4096 samples gives one chunk per capture, so with three captures the counts below
  // are complete once three chunks are out.
  ASSERT_TRUE(eventually([&] { return events_named(app, "native-audio-chunk").size() == 3; }));
  EXPECT_EQ(heard("main", "ambient"), 1u);
  EXPECT_EQ(heard("main", "dictation"), 1u);
  EXPECT_EQ(heard("ambient-widget", "ambient"), 1u);
  ASSERT_TRUE(stop_native_capture(state, "ambient", "ambient-widget").ok());
  EXPECT_EQ(state.owners(), (std::vector<std::string>{"main/ambient", "main/dictation"}));
  // A window without captures is accepted and leaves the others alone.
  stop_window_captures(state, "overlay");
  EXPECT_EQ(state.owners(), (std::vector<std::string>{"main/ambient", "main/dictation"}));
  // Ends both remaining captures at once; the widget's was stopped above, so nothing may be left.
  stop_window_captures(state, "main");
  expect_idle();
}

TEST_F(CaptureTest, AStreamErrorReachesEveryOwnerAndNoNewOwnerJoinsTheBrokenStream) {
  ASSERT_TRUE(start(std::nullopt, false, "a").ok());
  ASSERT_TRUE(start(std::nullopt, false, "b").ok());
  ASSERT_TRUE(backend->fail_stream("débranché"));
  ASSERT_TRUE(backend->fail_stream("débranché"));
  const auto errors = events_named(app, "native-audio-error");
  // Two owners and two failures give two events, not four: each owner hears the first failure
  // only, in the order the owners joined.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].payload["owner"], "a");
  EXPECT_EQ(errors[1].payload["owner"], "b");
  const std::string message = errors[0].payload["message"].get<std::string>();

  auto refused = start(std::nullopt, false, "c");
  ASSERT_FALSE(refused.ok());
  // The refusal repeats the very text that the running owners received, and the refused owner is
  // not listed.
  EXPECT_EQ(refused.error(), message);
  EXPECT_EQ(state.owners(), (std::vector<std::string>{"a", "b"}));

  // Once a is the stream's only owner, its new start opens a new stream.
  ASSERT_TRUE(stop("b").ok());
  ASSERT_TRUE(start(std::nullopt, false, "a").ok());
  EXPECT_EQ(backend->streams_built(), 2);
  EXPECT_EQ(backend->streams_dropped(), 1);
  ASSERT_TRUE(deliver(std::vector<float>(10, 0.5f)));
  // No block was delivered before the failure, so this is the first one metered for the owner and
  // it proves that the new stream carries audio.
  ASSERT_TRUE(metered("a", 1));
}

// The web side ends its capture on any capture warning, so a start that
// names another device is only noted in the log.
TEST_F(CaptureTest, AnotherDeviceAskedForKeepsTheOpenStreamAndIsLogged) {
  backend->devices.push_back(mic("Casque USB"));
  ASSERT_TRUE(start(std::string("casque"), false, "a").ok());
  struct Case {
    std::string owner;
    std::optional<std::string> device;
    std::string logged;  // empty: nothing
  };
  // The open stream is on "Casque USB". Asking for no device accepts it although the default is
  // another one, and " USB " matches its name once trimmed. Only "interne", which names the other
  // microphone, is logged.
  const Case cases[] = {
      {"b", std::nullopt, ""},
      {"c", std::string(" USB "), ""},
      {"d", std::string("interne"),
       "micro « interne » demandé, « Casque USB » déjà ouvert pour une autre écoute — le flux en cours est gardé"},
  };
  for (const auto& c : cases) {
    audio_test::LogCapture log;
    ASSERT_TRUE(start(c.device, false, c.owner).ok()) << c.owner;
    const std::string lines = log.take();
    if (c.logged.empty()) {
      EXPECT_EQ(lines.find("WARN"), std::string::npos) << lines;
    } else {
      EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
      EXPECT_NE(lines.find("owner=" + c.owner), std::string::npos) << lines;
    }
  }
  EXPECT_TRUE(events_named(app, "native-audio-warning").empty());
  EXPECT_EQ(backend->streams_built(), 1);
  EXPECT_EQ(backend->last_opened(), "Casque USB");
  // All four share the one stream: a different wish is neither refused nor given a stream of its
  // own.
  EXPECT_EQ(state.owners(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace tolvek::native_audio
