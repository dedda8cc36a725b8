/*
 * Covers loopback capture from the pure helpers up to the running thread. The helpers turn an open
 * failure into a user-facing sentence, packets into mono samples and a zero rate into a default.
 * The thread tests use LoopbackRun, which feeds a scripted source to loopback_capture_thread and
 * holds the receiving end of its channel. A test scripts the source before start(), and reads the
 * reports only after the thread has been joined.
 */
#include "system_audio/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../native_audio/audio_test_support.h"
#include "platform/fake/fake_audio.h"

namespace tolvek::system_audio {
namespace {

using namespace std::chrono_literals;
using platform::LoopbackFormat;
using platform::LoopbackOpenFailure;
using platform::LoopbackSampleKind;
using audio_test::eventually;

const std::string kSentence =
    "Impossible de capter le son de l’ordinateur (loopback WASAPI). Vérifiez le périphérique de lecture par défaut.";

// Each kind of failure uses different fields after the common sentence: StepFailed quotes both
// step and detail, NoPlaybackDevice only the detail, and NoFormat neither.
TEST(LoopbackFailureText, NamesTheStepThatFailed) {
  struct Case {
    LoopbackOpenFailure failure;
    std::string text;
  };
  const Case cases[] = {
      {{LoopbackOpenFailure::Kind::StepFailed, "pa_context_connect", "Connection refused"},
       kSentence + " (pa_context_connect: Connection refused)"},
      {{LoopbackOpenFailure::Kind::NoPlaybackDevice, "pa_context_get_server_info", "pas de sortie par défaut"},
       kSentence + " Aucun périphérique de lecture (pas de sortie par défaut)."},
      {{LoopbackOpenFailure::Kind::NoFormat, "pa_context_get_sink_info_by_name", ""}, kSentence + " (format mix nul)."},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_failure_text(c.failure), c.text);
}

TEST(LoopbackPackets, FramesAreAveragedToMono) {
  // Interleaved left/right pairs: (0.5 + 0.1) / 2 gives 0.3, and -1 with 1 cancels to 0. Integer
  // samples are scaled by their full range first, so 16384 / 32768 and 2^30 / 2^31 both become
  // 0.5.
  const auto f32 = fake::packet_bytes<float>({0.5f, 0.1f, -1.0f, 1.0f, 0.25f, 0.25f});
  const auto i16 = fake::packet_bytes<int16_t>({16384, -16384, 16384, 16384});
  const auto i32 = fake::packet_bytes<int32_t>({1 << 30, -(1 << 30)});
  // One leading byte pushes the samples to an odd address, so reading them through data() + 1
  // exercises unaligned 16-bit input.
  std::vector<uint8_t> shifted(1, 0);
  shifted.insert(shifted.end(), i16.begin(), i16.end());
  struct Case {
    LoopbackFormat format;
    const void* data;
    size_t frames;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {{2, 48000, LoopbackSampleKind::F32}, f32.data(), 3, {0.3f, 0.0f, 0.25f}},
      {{2, 48000, LoopbackSampleKind::I16}, i16.data(), 2, {0.0f, 0.5f}},
      {{0, 48000, LoopbackSampleKind::I32}, i32.data(), 2, {0.5f, -0.5f}},  // no channel count: one channel
      {{2, 48000, LoopbackSampleKind::F32}, nullptr, 4, {0.0f, 0.0f, 0.0f, 0.0f}},  // silence
      // The server's buffers need not be aligned for the sample type.
      {{2, 48000, LoopbackSampleKind::I16}, shifted.data() + 1, 2, {0.0f, 0.5f}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto mono = mono_samples(c.format, {c.data, c.frames});
    ASSERT_EQ(mono.size(), c.expected.size()) << i;
    // A tolerance is needed because values such as 0.3 have no exact float representation.
    for (size_t k = 0; k < mono.size(); ++k) EXPECT_NEAR(mono[k], c.expected[k], 1e-6f) << i << ":" << k;
  }
}

TEST(LoopbackPackets, ZeroRateMeans48000) {
  EXPECT_EQ(effective_rate({2, 0, LoopbackSampleKind::F32}), 48000u);
  EXPECT_EQ(effective_rate({2, 44100, LoopbackSampleKind::F32}), 44100u);
}

// The capture thread appends to reports without a lock, so tests may read it only after a join.
// The destructor also stops the thread: a failed ASSERT returns early, and destroying a
// std::thread that is still joinable would terminate the process.
struct LoopbackRun {
  fake::FakeLoopbackSource source;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
  std::vector<std::string> reports;
  std::pair<Sender<LoopbackBlock>, Receiver<LoopbackBlock>> channel = make_channel<LoopbackBlock>(kLoopbackChannelCapacity);
  std::thread thread;

  void start() {
    // The sender moves into the thread, so the run keeps none and the receiver can see all senders
    // gone once the thread ends. This also means start() can be used only once per run.
    thread = std::thread([this, tx = std::move(channel.first)]() mutable {
      loopback_capture_thread(source, std::move(tx), running, [this](const std::string& t) { reports.push_back(t); });
    });
  }
  // May be called again, as the destructor does after an explicit stop(): the second call finds
  // nothing to join.
  void stop() {
    running->store(false);
    if (thread.joinable()) thread.join();
  }
  ~LoopbackRun() { stop(); }
};

TEST(LoopbackThread, SetUpFailureIsReportedOnceAndReleasesTheChannel) {
  LoopbackRun run;
  run.source.failure = LoopbackOpenFailure{LoopbackOpenFailure::Kind::StepFailed, "pa_stream_new", "refusé"};
  run.start();
  // Joined without clearing running, so the test finishes only if the thread ends by itself after
  // the failed open.
  run.thread.join();
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0], kSentence + " (pa_stream_new: refusé)");
  EXPECT_TRUE(run.channel.second.senders_gone());
}

TEST(LoopbackThread, SetUpAbandonedByAStopIsNotReported) {
  LoopbackRun run;
  run.source.failure = LoopbackOpenFailure{LoopbackOpenFailure::Kind::StepFailed, "pa_context_connect", "abandon"};
  // Cleared before the thread starts, so the open failure arrives when a stop has already been
  // requested and must stay silent.
  run.running->store(false);
  run.start();
  run.thread.join();
  EXPECT_TRUE(run.reports.empty());
}

TEST(LoopbackThread, PacketsBecomeMonoBlocksUntilTheStop) {
  LoopbackRun run;
  std::vector<float> stereo(960);
  // With the right channel left at zero, each frame averages to (0.5 + 0) / 2 = 0.25. The 960
  // floats make 480 stereo frames, the count given to queue_packet.
  for (size_t i = 0; i < stereo.size(); i += 2) stereo[i] = 0.5f;  // left only
  const auto bytes = std::vector<uint8_t>(reinterpret_cast<uint8_t*>(stereo.data()),
                                          reinterpret_cast<uint8_t*>(stereo.data() + stereo.size()));
  run.source.queue_packet(bytes, 480);
  run.source.queue_packet({}, 480);  // flagged silent
  // Has to be in place before start(), since the line it looks for is logged by the thread during
  // set-up.
  audio_test::LogCapture log;
  run.start();
  std::vector<LoopbackBlock> blocks;
  ASSERT_TRUE(eventually([&] {
    while (auto b = run.channel.second.try_recv()) blocks.push_back(std::move(*b));
    return blocks.size() == 2;
  }));
  // Joining first makes the later reads of the stop and release counts and of reports final.
  run.stop();
  EXPECT_NE(log.take().find("WASAPI loopback démarré rate=48000 ch=2 kind=f32"), std::string::npos);
  EXPECT_EQ(blocks[0].sample_rate, 48000u);
  EXPECT_EQ(blocks[0].samples, std::vector<float>(480, 0.25f));
  EXPECT_EQ(blocks[1].samples, std::vector<float>(480, 0.0f));
  EXPECT_EQ(run.source.stops(), 1);
  EXPECT_EQ(run.source.streams_released(), 1);
  EXPECT_TRUE(run.reports.empty());
}

// Nothing is received while 70 one-frame packets go through, each carrying its own index as its
// sample. The source must still run empty, which shows that a full channel does not block the
// capture. The test relies on the channel capacity being below 70.
TEST(LoopbackThread, AnEmitterThatDoesNotDrainLosesTheExtraBlocks) {
  LoopbackRun run;
  run.source.format = {1, 16000, LoopbackSampleKind::F32};
  for (int i = 0; i < 70; ++i) run.source.queue_packet(fake::packet_bytes<float>({static_cast<float>(i)}), 1);
  run.start();
  ASSERT_TRUE(eventually([&] { return run.source.packets_left() == 0; }));
  // An empty source does not mean the last packet has been handled; the join does. Blocks already
  // in the channel can still be read afterwards.
  run.stop();
  size_t received = 0;
  while (auto b = run.channel.second.try_recv()) {
    // received doubles as the expected sample value: 0, 1, 2 and so on without a gap means the
    // blocks dropped were the later ones.
    EXPECT_EQ(b->samples, std::vector<float>{static_cast<float>(received)});  // the oldest are kept
    ++received;
  }
  EXPECT_EQ(received, kLoopbackChannelCapacity);
  // Dropping blocks is not treated as a failure, so the report callback stays unused.
  EXPECT_TRUE(run.reports.empty());
}

}  // namespace
}  // namespace tolvek::system_audio
