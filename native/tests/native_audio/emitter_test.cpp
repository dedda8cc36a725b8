/*
 * Checks what the emitters send to the app, from audio blocks to level, chunk, warning and
 * dropped-block events. Blocks are brought to 16 kHz, gathered in a buffer and sent as WAV chunks
 * of 4,096 samples; finish sends the shorter rest. The mixed emitter first adds microphone and
 * computer sound together, and runs one side against silence when the other is late. FakeApp
 * records the events, and tests that depend on timing pass the time in as an argument, so they
 * need not sleep.
 */
#include "native_audio/emitter.h"

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "native_audio/events.h"

namespace tolvek::native_audio {
namespace {

using namespace std::chrono_literals;
using audio_test::chunks_of;
using audio_test::events_named;
using system_audio::LoopbackBlock;
using Clock = MixedEmitter::Clock;

// No window is given, so these events carry an empty target.
CaptureEvents events(fake::FakeApp& app) { return CaptureEvents(app, "default"); }

// Follows the payload's own order, so the comparisons check the order of the keys as well as their
// names.
std::vector<std::string> keys_of(const shell::Json& payload) {
  std::vector<std::string> keys;
  for (auto it = payload.begin(); it != payload.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(DropReports, FirstAtEightThenAtTwiceTheLastCount) {
  fake::FakeApp app;
  DroppedCounter dropped{0};
  DropReporter reporter;
  struct Step {
    uint64_t count;
    bool reported;
    uint64_t threshold_after;
  };
  // The count is a running total that a report does not reset. 12 passes the first threshold of 8
  // and moves it to 24, so 20 stays silent; 30 passes again and moves it to 60.
  const Step steps[] = {{5, false, 8}, {12, true, 24}, {20, false, 24}, {30, true, 60}};
  for (const auto& step : steps) {
    app.clear_events();
    dropped = step.count;
    reporter.check(events(app), dropped);
    const auto reports = events_named(app, "native-audio-dropped");
    ASSERT_EQ(reports.size(), step.reported ? 1u : 0u) << step.count;
    EXPECT_EQ(reporter.threshold(), step.threshold_after);
    if (step.reported) {
      EXPECT_EQ(reports[0].target, "");
      EXPECT_EQ(keys_of(reports[0].payload), (std::vector<std::string>{"dropped", "message", "owner"}));
      EXPECT_EQ(reports[0].payload["dropped"].get<uint64_t>(), step.count);
      EXPECT_EQ(reports[0].payload["message"].get<std::string>(),
                "L’ordinateur est surchargé : " + std::to_string(step.count) +
                    " bloc(s) audio du micro ont été perdus. Des mots peuvent manquer dans la transcription ; fermez "
                    "les applications gourmandes si cela se reproduit.");
    }
  }
}

TEST(DropReports, HugeCountSaturatesTheThreshold) {
  fake::FakeApp app;
  // Twice this count is 2^64 + 2, which would wrap to 2 and let every later check report again.
  // With the threshold held at the maximum, the second check below stays silent.
  DroppedCounter dropped{(uint64_t{1} << 63) + 1};
  DropReporter reporter;
  reporter.check(events(app), dropped);
  EXPECT_EQ(reporter.threshold(), std::numeric_limits<uint64_t>::max());
  reporter.check(events(app), dropped);
  EXPECT_EQ(events_named(app, "native-audio-dropped").size(), 1u);
}

// Each block becomes 160 samples: 25 make 4,000 and the 26th makes 4,160, of which 4,096 go out
// and 64 wait. The chunk is a 44-byte header plus 8,192 bytes, and 0.1 × 32767 = 3276.7 is cut to
// 3276.
TEST(MicOnlyEmitter, FortyEightKilohertzBlocksFillAChunkAfter26) {
  fake::FakeApp app;
  MicOnlyEmitter emitter(events(app), 48000);
  for (int i = 0; i < 25; ++i) emitter.on_block(MicBlock(480, 0.1f), false);
  EXPECT_TRUE(chunks_of(app).empty());
  emitter.on_block(MicBlock(480, 0.1f), false);
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].size(), 8236u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]), std::vector<int16_t>(4096, 3276));
}

// A capture's events reach only the window that started it; one started
// without a window is heard by all.
TEST(CaptureEvents, EveryEventGoesOnlyToItsCapturesWindow) {
  for (const std::string window : {"ambient-widget", ""}) {
    fake::FakeApp app;
    const CaptureEvents capture(app, "ambient", window);
    MicOnlyEmitter emitter(capture, 16000);
    emitter.on_block(MicBlock(5000, 0.01f), false);
    emitter.finish(false);
    capture.message(kErrorEvent, "micro retiré");
    capture.dropped(8);
    // The 5,000 samples give one level and a full chunk; finish then sends the remaining 904 as a
    // second chunk, without a new level.
    const std::vector<std::string> sent = {"native-audio-level", "native-audio-chunk", "native-audio-chunk",
                                           "native-audio-error", "native-audio-dropped"};
    const auto emitted = app.events();
    ASSERT_EQ(emitted.size(), sent.size()) << window;
    for (size_t i = 0; i < sent.size(); ++i) {
      const auto& e = emitted[i];
      EXPECT_EQ(e.event, sent[i]) << window;
      EXPECT_EQ(e.target, window) << e.event;
      EXPECT_EQ(e.payload["owner"], "ambient") << e.event;
    }
    const auto& level = emitted[0].payload;
    EXPECT_EQ(keys_of(level), (std::vector<std::string>{"level", "micLevel", "sysLevel", "owner"}));
    // sqrt(16 × 0.01) = 0.4. The microphone-only emitter sends the block's level as it is, whereas
    // the mixed one smooths it first.
    EXPECT_NEAR(level["level"].get<double>(), 0.4, 1e-6);
    EXPECT_EQ(level["micLevel"], level["level"]);
    EXPECT_EQ(level["sysLevel"].get<double>(), 0.0);
  }
}

// Blocks every 10 ms: a level at the first, then the loudest of each 30 ms.
TEST(LevelPacer, SendsTheLoudestLevelOfEachPeriod) {
  struct Offer {
    int at_ms;
    float level;
    std::optional<float> sent;
  };
  // At 30 ms the held 0.7 wins over the 0.3 just offered. It must then be forgotten, or 60 ms
  // would send it again instead of 0.2. The offer at 95 comes 35 ms after the last level sent, the
  // one at 100 only 5 ms after.
  const Offer offers[] = {
      {0, 0.2f, 0.2f}, {10, 0.7f, {}},    {20, 0.1f, {}},   {30, 0.3f, 0.7f}, {40, 0.1f, {}},
      {50, 0.2f, {}},  {60, 0.05f, 0.2f}, {95, 0.4f, 0.4f}, {100, 0.9f, {}},
  };
  LevelPacer pacer(30ms);
  const auto t0 = LevelPacer::Clock::now();
  for (const auto& offer : offers) {
    const auto sent = pacer.offer({offer.level, offer.level, 0.0f}, t0 + std::chrono::milliseconds(offer.at_ms));
    ASSERT_EQ(sent.has_value(), offer.sent.has_value()) << offer.at_ms;
    if (sent) {
      EXPECT_FLOAT_EQ(sent->level, *offer.sent) << offer.at_ms;
      EXPECT_FLOAT_EQ(sent->mic, *offer.sent) << offer.at_ms;
    }
  }
}

TEST(MicOnlyEmitter, MetersAtMostOnceAPeriodWhateverTheBlockRate) {
  fake::FakeApp app;
  MicOnlyEmitter emitter(events(app), 16000, 30ms);
  const auto t0 = LevelPacer::Clock::now();
  for (int i = 0; i < 100; ++i) emitter.on_block(MicBlock(160, 0.01f), false, t0 + std::chrono::milliseconds(10 * i));
  // A second of 10 ms blocks: 34 levels (one per 30 ms), not 100, and every
  // sample still in the chunks.
  EXPECT_EQ(events_named(app, "native-audio-level").size(), 34u);
  emitter.finish(false);
  size_t samples = 0;
  for (const auto& chunk : chunks_of(app)) samples += audio_test::pcm_of(chunk).size();
  EXPECT_EQ(samples, 16000u);
}

TEST(MicOnlyEmitter, TheLastChunkHoldsWhatIsLeft) {
  fake::FakeApp app;
  MicOnlyEmitter emitter(events(app), 16000);
  emitter.on_block(MicBlock(1000, 0.5f), false);
  emitter.finish(false);
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  // The size at offset 4 counts the bytes that follow it, 36 of header plus 2,000 of samples; the
  // one at offset 40 counts the samples alone. The rest is not padded to 4,096 samples.
  EXPECT_EQ(audio_test::read_u32(chunks[0], 4), 2036u);
  EXPECT_EQ(audio_test::read_u32(chunks[0], 40), 2000u);
}

TEST(MicOnlyEmitter, PausedBlocksAreDroppedAndAStopWhilePausedSendsNothing) {
  fake::FakeApp app;
  MicOnlyEmitter emitter(events(app), 16000);
  emitter.on_block(MicBlock(1000, 0.5f), false);
  app.clear_events();
  emitter.on_block(MicBlock(5000, 0.5f), true);
  EXPECT_TRUE(app.events().empty());
  // Stopping while paused leaves the 1,000 earlier samples in the buffer, which is why the chunk
  // at the end holds 1,000 + 100.
  emitter.finish(true);
  EXPECT_TRUE(app.events().empty());
  // Resumed: only what came before the pause and after it makes the chunk.
  emitter.on_block(MicBlock(100, 0.5f), false);
  emitter.finish(false);
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]).size(), 1100u);
}

// The state audio_emitter_thread shares with its owner. The running flag starts false so that a
// direct call returns once the queues are taken.
struct EmitterRun {
  fake::FakeApp app;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<DroppedCounter> dropped = std::make_shared<DroppedCounter>(0);
};

// With the running flag already down the thread only takes what is queued:
// exactly what a stop leaves behind.
TEST(EmitterThread, StopKeepsTheQueuedMicrophoneBlocks) {
  for (bool paused : {false, true}) {
    EmitterRun run;
    run.paused->store(paused);
    auto [tx, rx] = make_channel<MicBlock>(64);
    ASSERT_TRUE(tx.try_send(MicBlock(3000, 0.25f)));
    ASSERT_TRUE(tx.try_send(MicBlock(3000, 0.25f)));
    // Called directly rather than on its own thread, so the chunks are complete when it returns.
    // The sender is still open here: the flag ends the work, not a closed channel. Without a
    // second receiver the microphone is sent alone.
    audio_emitter_thread({events(run.app), std::move(rx), std::nullopt, run.running, run.paused, run.dropped, 16000});
    const auto chunks = chunks_of(run.app);
    if (paused) {
      EXPECT_TRUE(chunks.empty());
    } else {
      ASSERT_EQ(chunks.size(), 2u);
      EXPECT_EQ(audio_test::pcm_of(chunks[0]).size(), 4096u);
      EXPECT_EQ(audio_test::pcm_of(chunks[1]).size(), 6000u - 4096u);
    }
  }
}

TEST(EmitterThread, MixedModeStopPadsTheShorterSideAndKeepsTheTail) {
  EmitterRun run;
  auto [mic_tx, mic_rx] = make_channel<MicBlock>(64);
  auto [sys_tx, sys_rx] = make_channel<LoopbackBlock>(64);
  ASSERT_TRUE(mic_tx.try_send(MicBlock(1000, 0.25f)));
  ASSERT_TRUE(sys_tx.try_send(LoopbackBlock{std::vector<float>(600, 0.5f), 16000}));
  audio_emitter_thread(
      {events(run.app), std::move(mic_rx), std::move(sys_rx), run.running, run.paused, run.dropped, 16000});
  const auto chunks = chunks_of(run.app);
  ASSERT_EQ(chunks.size(), 1u);
  const auto pcm = audio_test::pcm_of(chunks[0]);
  ASSERT_EQ(pcm.size(), 1000u);
  // The sides are added, not averaged: (0.25 + 0.5) × 32767 = 24575.25, cut to 24575. From sample
  // 600 on the computer side is padded with zeros.
  EXPECT_EQ(pcm[0], 24575);    // 0.75
  EXPECT_EQ(pcm[599], 24575);
  EXPECT_EQ(pcm[600], 8191);   // the microphone alone
  EXPECT_EQ(pcm[999], 8191);
}

// Drives a MixedEmitter one pass at a time, at chosen offsets from t0, which is also the start
// time given to the emitter. app and t0 must stay declared before emitter, since members are built
// in that order and it takes both.
class MixedEmitterTest : public testing::Test {
 protected:
  fake::FakeApp app;
  Clock::time_point t0 = Clock::now();
  std::pair<Sender<MicBlock>, Receiver<MicBlock>> mic = make_channel<MicBlock>(64);
  std::pair<Sender<LoopbackBlock>, Receiver<LoopbackBlock>> sys = make_channel<LoopbackBlock>(64);
  // Every level is sent: these cases count them.
  MixedEmitter emitter{events(app), 16000, t0, 0ms};

  bool pass_at(std::chrono::milliseconds at, bool paused = false) {
    return emitter.pass(mic.second, sys.second, paused, t0 + at);
  }
  // A failed ASSERT leaves only this helper; the test that called it goes on, already marked as
  // failed.
  void send_mic(size_t n, float value) { ASSERT_TRUE(mic.first.try_send(MicBlock(n, value))); }
  void send_sys(size_t n, float value, uint32_t rate = 16000) {
    ASSERT_TRUE(sys.first.try_send(LoopbackBlock{std::vector<float>(n, value), rate}));
  }
};

TEST_F(MixedEmitterTest, MicrophoneRunsAgainstSilenceWhenNoComputerSoundComes) {
  send_mic(4000, 0.25f);
  pass_at(10ms);
  EXPECT_TRUE(chunks_of(app).empty());
  send_mic(200, 0.25f);
  pass_at(50ms);  // 4,200 waiting, but the loopback is only 50 ms late
  EXPECT_TRUE(chunks_of(app).empty());
  // The limit tested lies between 50 and 81 ms. All 4,200 samples are now mixed with silence:
  // 4,096 go out and 104 stay in the chunk buffer, so none wait for the computer side.
  pass_at(81ms);
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]), std::vector<int16_t>(4096, 8191));
  EXPECT_EQ(emitter.mic_waiting(), 0u);
}

TEST_F(MixedEmitterTest, ComputerSoundRunsAgainstSilenceWhenTheMicrophoneStops) {
  send_sys(4096, 0.5f);
  // The microphone has sent nothing since t0 and is already late, so the computer's block is mixed
  // in the very pass that receives it.
  pass_at(100ms);
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]), std::vector<int16_t>(4096, 16383));
}

TEST_F(MixedEmitterTest, NoSoundWarningOnceAfterThreeSeconds) {
  pass_at(2999ms);
  EXPECT_TRUE(events_named(app, "native-audio-warning").empty());
  // The limit is inclusive, and the warning needs no audio at all, only passes.
  pass_at(3000ms);
  pass_at(5000ms);
  const auto warnings = events_named(app, "native-audio-warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].payload.dump(),
            R"({"message":"Le son de l’ordinateur n’arrive pas. Vérifiez que Velkaro Tolvek est autorisé dans )"
            R"(Réglages système → Confidentialité et sécurité → Enregistrement de l’écran, puis relancez l’écoute en )"
            R"(mode téléconsultation.","owner":"default"})");
}

TEST_F(MixedEmitterTest, NoWarningOnceComputerSoundArrived) {
  // Ten samples of pure silence are enough: what counts is that a block arrived, not how loud it
  // is.
  send_sys(10, 0.0f, 48000);
  pass_at(1ms);
  pass_at(4000ms);
  EXPECT_TRUE(events_named(app, "native-audio-warning").empty());
}

TEST_F(MixedEmitterTest, LevelsTwiceWhenAudioIsMixedAndNoneWhilePaused) {
  send_mic(160, 0.01f);
  send_sys(160, 0.0f);
  pass_at(5ms);
  EXPECT_EQ(events_named(app, "native-audio-level").size(), 2u);
  EXPECT_EQ(chunks_of(app).size(), 0u);

  app.clear_events();
  // More than 4,096 samples on purpose: if paused audio were kept, a chunk would go out.
  send_mic(5000, 0.3f);
  send_sys(5000, 0.3f);
  pass_at(10ms, true);
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(emitter.mic_waiting(), 0u);  // mixed while paused: lost
  emitter.finish(mic.second, sys.second, false, t0 + 20ms);
  const auto chunks = chunks_of(app);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(audio_test::pcm_of(chunks[0]).size(), 160u);  // the chunk buffer keeps what came before
}

TEST_F(MixedEmitterTest, LevelsDecayOncePer16msAfterASideGoesQuiet) {
  send_mic(160, 0.01f);  // Z = 0.4
  pass_at(0ms);
  // Smoothing takes three quarters of a rise, so a first level of 0.4 moves the meter from 0 to
  // 0.3.
  EXPECT_FLOAT_EQ(emitter.mic_level(), 0.3f);
  pass_at(50ms);  // not quiet for 80 ms yet: no decay
  EXPECT_FLOAT_EQ(emitter.mic_level(), 0.3f);
  pass_at(90ms);
  // Only one step is applied although 90 ms have gone by; a late pass does not catch up on missed
  // steps.
  EXPECT_FLOAT_EQ(emitter.mic_level(), 0.3f * 0.88f);
  pass_at(100ms);  // within 16 ms of the last step
  EXPECT_FLOAT_EQ(emitter.mic_level(), 0.3f * 0.88f);
  pass_at(106ms);
  EXPECT_FLOAT_EQ(emitter.mic_level(), 0.3f * 0.88f * 0.88f);
}

// Blocks whose level (gain 16 for the microphone, 30 for the computer) is
// exactly `level`: a constant value v gives sqrt(gain × v).
float constant_for(float level, float gain) { return level * level / gain; }

TEST_F(MixedEmitterTest, MusicHeardByTheMicrophoneIsNotCountedAsSpeech) {
  // Both sides send a block every 10 ms, so neither is quiet long enough for its level to decay.
  auto step = [&](int i, float mic_level) {
    send_mic(160, constant_for(mic_level, 16.0f));
    send_sys(160, constant_for(0.5f, 30.0f));
    pass_at(std::chrono::milliseconds(10 * i));
  };
  for (int i = 0; i < 200; ++i) step(i, 0.3f);
  // The leak settles at 0.3 / 0.5, the microphone level over the computer level.
  EXPECT_NEAR(emitter.leak(), 0.6f, 1e-3f);
  auto last = events_named(app, "native-audio-level").back().payload;
  EXPECT_LT(last["micLevel"].get<double>(), 0.05);
  EXPECT_NEAR(last["sysLevel"].get<double>(), 0.5, 1e-3);
  // The overall level follows the louder side: the computer here, the microphone once the user
  // speaks.
  EXPECT_NEAR(last["level"].get<double>(), 0.5, 1e-3);

  // The user speaks over the music: the share stays, the microphone rises.
  const float leak = emitter.leak();
  for (int i = 200; i < 220; ++i) step(i, 0.9f);
  EXPECT_NEAR(emitter.leak(), leak, 0.02f);
  last = events_named(app, "native-audio-level").back().payload;
  // Taking out the leak leaves about sqrt(0.81 − (0.6 × 0.5)²) = sqrt(0.72) ≈ 0.85, which is why
  // the bound is 0.8 and not 0.9.
  EXPECT_GT(last["micLevel"].get<double>(), 0.8);
  EXPECT_NEAR(last["level"].get<double>(), last["micLevel"].get<double>(), 1e-6);
}

}  // namespace
}  // namespace tolvek::native_audio
