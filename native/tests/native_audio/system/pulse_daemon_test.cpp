// The capture against a real PulseAudio server started for the test on a
// private socket: a null sink as the loudspeakers, and a virtual microphone
// remapped from the monitor of a second null sink into which the test plays
// speech. Skipped when the server or its tools are not installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio_test_support.h"
#include "native_audio/commands.h"
#include "platform/linux/backends.h"

namespace tolvek::native_audio {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using audio_test::chunks_of;
using audio_test::events_named;
using audio_test::eventually;
using audio_test::owner_events;
using audio_test::owner_pcm;

// Collects what the command prints on standard output until the pipe closes. The exit status is
// dropped and a pipe that can't be opened gives an empty string, so callers judge success by the
// text alone.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Judges by the exit status alone: both output streams go to /dev/null, which keeps the tools'
// chatter out of the test log.
bool succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Samples of a 16-bit mono WAV file as written by espeak-ng.
std::vector<int16_t> read_wav_file(const fs::path& path, uint32_t& rate) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Byte 24 of the WAV header is where the sample rate is stored.
  rate = audio_test::read_u32(bytes, 24);
  // espeak-ng writes a plain 44-byte header.
  return audio_test::pcm_of(bytes);
}

// Seconds from the first to the last sample louder than `threshold`.
double loud_span(const std::vector<int16_t>& samples, uint32_t rate, int threshold) {
  // `first` starts past the end, so samples that are all quiet leave first > last and give 0.
  // Pauses between loud samples count as part of the span: at 16000 Hz, loud samples at 1600 and
  // 17600 give 1.0 s, however quiet the middle is.
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > threshold) {
      first = std::min(first, i);
      last = i;
    }
  }
  return first > last ? 0.0 : static_cast<double>(last - first) / rate;
}

// One server serves the whole suite through the static members, while each test loads its own
// microphone and owns its own capture state. A setup step that fails leaves its reason in
// skip_reason_, and SetUp then skips each test with it.
class PulseDaemonTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"pulseaudio", "pactl", "paplay", "espeak-ng", "sox"})
      if (!succeeds(std::string("command -v ") + tool)) {
        skip_reason_ = std::string(tool) + " absent";
        return;
      }
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tolvek-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      skip_reason_ = "no temporary folder";
      return;
    }
    dir_ = pattern;
    // The temporary stream is destroyed at the end of the statement, so the script is flushed and
    // closed before the server starts and reads it.
    std::ofstream(dir_ / "daemon.pa") << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                      << (dir_ / "native").string() << "\n"
                                      << "load-module module-null-sink sink_name=speakers\n"
                                      << "load-module module-null-sink sink_name=micsink\n"
                                      << "set-default-sink speakers\n";
    // Without this a client that finds no server could start one of its own, outside the test's
    // control.
    std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
    setenv("PULSE_RUNTIME_PATH", (dir_ / "run").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir_ / "state").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (dir_ / "client.conf").c_str(), 1);
    // The variables are set in this process, so the capture's PulseAudio client and the shell
    // tools, which inherit them, reach the same private socket.
    setenv("PULSE_SERVER", ("unix:" + (dir_ / "native").string()).c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    // -n leaves out the system's default script, so only the modules in daemon.pa are loaded. The
    // idle time of -1 keeps the server alive between tests, when no client is connected.
    const std::string start =
        "pulseaudio -n -F " + (dir_ / "daemon.pa").string() +
        " --exit-idle-time=-1 --daemonize=yes --log-target=file:" + (dir_ / "daemon.log").string();
    // A successful start command doesn't yet prove that the socket answers, so pactl is tried
    // again for up to 5 s.
    if (!succeeds(start) || !eventually([] { return succeeds("pactl info"); }, 5s)) {
      skip_reason_ = "the server did not start";
      return;
    }
    // The server has detached itself, so its process id has to come from the pid file in its
    // runtime folder. If it can't be read the value stays 0 and the teardown sends no signal.
    std::ifstream(dir_ / "run" / "pid") >> daemon_pid_;
    // Made after the process id is known: when a sound fails, the tests are skipped but the
    // teardown can still end the server.
    if (!succeeds("espeak-ng -v fr -w " + (dir_ / "speech.wav").string() +
                  " 'Bonjour docteur, le patient présente une toux sèche depuis trois jours.'") ||
        !succeeds("sox -n -r 48000 -c 2 " + (dir_ / "tone.wav").string() + " synth 1.5 sine 440 vol 0.5") ||
        !succeeds("sox -n -r 48000 -c 1 " + (dir_ / "silence.wav").string() + " trim 0 1.5"))
      skip_reason_ = "test sounds could not be made";
  }

  static void TearDownTestSuite() {
    // The guard matters: kill with process id 0 would signal the test's own process group.
    if (daemon_pid_ > 0) {
      kill(daemon_pid_, SIGTERM);
      // The server removes its own files as it ends: let it finish first.
      (void)eventually([] { return kill(daemon_pid_, 0) != 0; }, 5s);
    }
    if (!dir_.empty()) {
      // The error_code overload keeps a failed removal from throwing out of the teardown.
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
  }
  void TearDown() override {
    // GoogleTest runs this after a failed assertion too, so captures that a test left open end
    // here, before the modules they record from are unloaded.
    for (const auto& owner : state.owners()) (void)stop_native_capture(state, owner);
    for (const auto& module : modules_) succeeds("pactl unload-module " + module);
  }

  // A virtual microphone hearing whatever is played into "micsink".
  void add_microphone(const std::string& extra = "") {
    // pactl prints the index of the new module, which is what unload-module needs later. `extra`
    // goes at the end of the module's arguments, for instance "format=s32le".
    const std::string id = output_of(
        "pactl load-module module-remap-source source_name=vmic master=micsink.monitor "
        "source_properties=device.description=Micro_virtuel " +
        extra);
    ASSERT_FALSE(id.empty());
    // Cuts the line end off the index, so "27\n" is kept as "27" and can be pasted into a command.
    modules_.push_back(id.substr(0, id.find('\n')));
    // Most tests name no device and rely on the default source being this microphone.
    ASSERT_TRUE(succeeds("pactl set-default-source vmic"));
  }
  static int our_record_streams() {
    // Counts on the server's side, by the application name each recording client reports. As the
    // server is private, what is found comes from this test process.
    const std::string listing = output_of("pactl list source-outputs");
    int count = 0;
    // The step past each match makes the next search start behind it; otherwise the same entry
    // would be found for ever.
    for (size_t at = 0; (at = listing.find("application.name = \"Velkaro Tolvek\"", at)) != std::string::npos; ++at)
      ++count;
    return count;
  }
  std::vector<double> levels(const char* key) {
    std::vector<double> out;
    // Only level events without a target are taken. `key` picks the payload field, "micLevel" or
    // "sysLevel".
    for (const auto& e : events_named(app, "native-audio-level"))
      if (e.target.empty()) out.push_back(e.payload[key].get<double>());
    return out;
  }

  static inline fs::path dir_;
  static inline std::string skip_reason_;
  static inline pid_t daemon_pid_ = 0;
  // Indexes of the modules this test loaded. A test that unloads one itself takes it off the list,
  // so that TearDown doesn't try again.
  std::vector<std::string> modules_;
  fake::FakeApp app;
  // Declared after `app`, hence destroyed before it: captures are started with a reference to
  // `app` and must not outlast it.
  NativeAudioState state{platform::make_pulse_audio_backend(), platform::make_pulse_loopback_source()};
};

TEST_F(PulseDaemonTest, SpeechArrivesWholeAsSixteenKilohertzChunks) {
  add_microphone();
  ASSERT_TRUE(start_native_capture(app, state, "default", std::nullopt, false).ok());
  EXPECT_EQ(our_record_streams(), 1);
  ASSERT_TRUE(succeeds("paplay -d micsink " + (dir_ / "speech.wav").string()));
  // Gives the end of the speech time to pass from the sink through the remapped source into the
  // capture before it is stopped.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(stop_native_capture(state, "default").ok());
  EXPECT_TRUE(eventually([] { return our_record_streams() == 0; }, 2s));

  const auto chunks = chunks_of(app);
  ASSERT_GE(chunks.size(), 2u);
  std::vector<int16_t> captured;
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(audio_test::read_u32(chunks[i], 24), 16000u);
    EXPECT_EQ(chunks[i][22], 1);  // mono
    // A full chunk is the 44-byte header plus 4096 samples of 2 bytes, 8236 in all, or 0.256 s at
    // 16 kHz. Only the last one, cut short by the stop, may be smaller.
    if (i + 1 < chunks.size()) EXPECT_EQ(chunks[i].size(), 8236u) << i;
    else EXPECT_LT(chunks[i].size(), 8236u);
    const auto pcm = audio_test::pcm_of(chunks[i]);
    captured.insert(captured.end(), pcm.begin(), pcm.end());
  }
  uint32_t source_rate = 0;
  const auto source = read_wav_file(dir_ / "speech.wav", source_rate);
  const double played = loud_span(source, source_rate, 300);
  // Guards the comparison below: with a silent source file both spans would be 0 and would agree.
  ASSERT_GT(played, 1.0);
  // The spans are compared rather than the lengths, because the capture also holds quiet time
  // around the speech.
  EXPECT_NEAR(loud_span(captured, 16000, 300), played, 0.1);

  const auto mic = levels("micLevel");
  ASSERT_FALSE(mic.empty());
  // The capture was open before playback began, so its first level has to be quiet. The peak below
  // then proves that the level follows the sound.
  EXPECT_LT(mic.front(), 0.1);
  EXPECT_GT(*std::max_element(mic.begin(), mic.end()), 0.3);
}

TEST_F(PulseDaemonTest, ComputerSoundIsCapturedAndMixed) {
  add_microphone();
  ASSERT_TRUE(start_native_capture(app, state, "default", std::nullopt, true).ok());
  // With no sink named, the tone goes to the default sink "speakers" and not into the microphone's
  // sink.
  ASSERT_TRUE(succeeds("paplay " + (dir_ / "tone.wav").string()));
  ASSERT_TRUE(stop_native_capture(state, "default").ok());
  const auto sys = levels("sysLevel");
  ASSERT_FALSE(sys.empty());
  EXPECT_GT(*std::max_element(sys.begin(), sys.end()), 0.3);
  int loudest = 0;
  for (const auto& chunk : chunks_of(app))
    for (int16_t s : audio_test::pcm_of(chunk)) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  // The tone was made at volume 0.5, a peak near 16384 in 16-bit samples, so this limit is about
  // half of what should arrive.
  EXPECT_GT(loudest, 8000);
  EXPECT_TRUE(events_named(app, "native-audio-warning").empty());
}

TEST_F(PulseDaemonTest, ThirtyTwoBitMicrophoneIsRefused) {
  // The remapped source takes on the 32-bit format. The capture must then refuse it with the exact
  // message and leave no record stream behind.
  add_microphone("format=s32le");
  auto answer = start_native_capture(app, state, "default", std::nullopt, false);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Format micro non supporté (I32). Choisissez un autre périphérique.");
  EXPECT_EQ(our_record_streams(), 0);
}

TEST_F(PulseDaemonTest, MonitorsAreNoMicrophones) {
  // No microphone is added here, so the only sources are the monitors of the two null sinks.
  auto answer = start_native_capture(app, state, "default", std::nullopt, false);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Aucun microphone détecté. Branchez un micro ou autorisez Tolvek dans les réglages Confidentialité du "
            "système.");
}

TEST_F(PulseDaemonTest, DevicesAreFoundByTheirReadableName) {
  add_microphone();
  audio_test::LogCapture log;
  // "VIRTUEL" is neither the whole description "Micro_virtuel" nor in its case, so the lookup has
  // to accept a part of the name and ignore case.
  ASSERT_TRUE(start_native_capture(app, state, "default", std::string("VIRTUEL"), false).ok());
  ASSERT_TRUE(stop_native_capture(state, "default").ok());
  auto answer = start_native_capture(app, state, "default", std::string("Inexistant"), false);
  // An unknown name isn't an error: the capture starts on the default microphone, and the log line
  // checked below tells of the switch.
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  const std::string lines = log.take();
  EXPECT_NE(lines.find("capture native démarrée sur « Micro_virtuel »"), std::string::npos) << lines;
  EXPECT_NE(lines.find("périphérique « Inexistant » introuvable — bascule sur le micro par défaut"), std::string::npos);
}

TEST_F(PulseDaemonTest, AnUnpluggedMicrophoneGivesOneError) {
  add_microphone();
  ASSERT_TRUE(start_native_capture(app, state, "default", std::nullopt, false).ok());
  // Removes the source while it is being recorded, which is how an unplugged device looks to the
  // capture.
  ASSERT_TRUE(succeeds("pactl unload-module " + modules_.back()));
  modules_.pop_back();
  ASSERT_TRUE(eventually([&] { return !events_named(app, "native-audio-error").empty(); }));
  // Leaves time for a second error to appear; without the wait, the count of one below would prove
  // little.
  std::this_thread::sleep_for(200ms);
  const auto errors = events_named(app, "native-audio-error");
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 compares the start of the text only. What stands in the parentheses is
  // left open.
  EXPECT_EQ(errors[0].payload["message"].get<std::string>().rfind("Le microphone s’est interrompu (", 0), 0u);
  // The failed capture keeps its owner registered until it is stopped, which TearDown does here.
  EXPECT_EQ(state.owners(), std::vector<std::string>{"default"});
}

int loudest(const std::vector<int16_t>& samples) {
  int peak = 0;
  // Widening to int matters for -32768, whose magnitude 32768 doesn't fit in 16 bits.
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A dictation that starts and stops while a consultation records: one
// record stream serves both, and the consultation's recording runs on
// without a gap across the dictation's start and stop. (The null sink only
// renders while something plays into it, so the microphone delivers exactly
// the played file.)
TEST_F(PulseDaemonTest, TwoOwnersShareOneRecordStreamAndEachRecordingIsWhole) {
  add_microphone();
  ASSERT_TRUE(start_native_capture(app, state, "ambient", std::nullopt, false).ok());
  // paplay returns only when the file has been played, so it runs beside the test while the
  // dictation starts and stops.
  std::thread speaker([] { EXPECT_TRUE(succeeds("paplay -d micsink " + (dir_ / "speech.wav").string())); });
  const bool flowing = eventually([&] { return !owner_events(app, "native-audio-level", "ambient").empty(); }, 5s);
  // Puts the dictation's start inside the speech, where a break in the consultation's recording
  // would be heard.
  std::this_thread::sleep_for(500ms);
  const auto dictation_started = std::chrono::steady_clock::now();
  // Results are kept in variables and asserted after the join: an ASSERT that returned earlier
  // would destroy a running std::thread, which ends the process.
  const bool dictation_ok = start_native_capture(app, state, "dictation", std::nullopt, false).ok();
  const int streams_with_both = our_record_streams();
  std::this_thread::sleep_for(1000ms);
  (void)stop_native_capture(state, "dictation");
  const double dictation_seconds = seconds_since(dictation_started);
  const int streams_after_dictation = our_record_streams();
  speaker.join();
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(stop_native_capture(state, "ambient").ok());
  ASSERT_TRUE(flowing);
  ASSERT_TRUE(dictation_ok);
  EXPECT_EQ(streams_with_both, 1);
  EXPECT_EQ(streams_after_dictation, 1);
  EXPECT_TRUE(eventually([] { return our_record_streams() == 0; }, 2s));

  uint32_t source_rate = 0;
  const auto source = read_wav_file(dir_ / "speech.wav", source_rate);
  const double played = loud_span(source, source_rate, 300);
  // The whole file, quiet ends included, whereas `played` covers only the loud part. The two are
  // checked separately below.
  const double file_seconds = static_cast<double>(source.size()) / source_rate;
  ASSERT_GT(played, 1.0);
  const auto ambient = owner_pcm(app, "ambient");
  // A gap of a few blocks anywhere in the speech would shorten it.
  EXPECT_NEAR(loud_span(ambient, 16000, 300), played, 0.02);
  // Every block the stream delivered reached it: the whole file, and no more
  // than the server's own padding.
  const double ambient_seconds = static_cast<double>(ambient.size()) / 16000;
  EXPECT_GT(ambient_seconds, file_seconds - 0.05);
  EXPECT_LT(ambient_seconds, file_seconds + 0.5);
  const auto ambient_chunks = owner_events(app, "native-audio-chunk", "ambient");
  for (size_t i = 0; i + 1 < ambient_chunks.size(); ++i)
    EXPECT_EQ(audio_test::decoded_bytes(ambient_chunks[i].payload["wavBase64"].get<std::string>()).size(), 8236u) << i;

  // The dictation heard the speech for as long as it was open.
  const auto dictation = owner_pcm(app, "dictation");
  // The dictation's length is compared with the time measured around its start and stop calls; 0.2
  // s allows for their own duration.
  EXPECT_NEAR(static_cast<double>(dictation.size()) / 16000, dictation_seconds, 0.2);
  EXPECT_GT(loudest(dictation), 3000);
  EXPECT_TRUE(events_named(app, "native-audio-dropped").empty());
  EXPECT_TRUE(events_named(app, "native-audio-error").empty());
}

TEST_F(PulseDaemonTest, OnlyTheOwnerThatAskedHearsTheComputer) {
  add_microphone();
  // Only the consultation asks for the computer's sound, while both owners record from the same
  // microphone.
  ASSERT_TRUE(start_native_capture(app, state, "ambient", std::nullopt, true).ok());
  ASSERT_TRUE(start_native_capture(app, state, "dictation", std::nullopt, false).ok());
  // The room is silent while the computer plays.
  std::thread room([] { EXPECT_TRUE(succeeds("paplay -d micsink " + (dir_ / "silence.wav").string())); });
  ASSERT_TRUE(succeeds("paplay " + (dir_ / "tone.wav").string()));
  room.join();
  ASSERT_TRUE(stop_native_capture(state, "dictation").ok());
  ASSERT_TRUE(stop_native_capture(state, "ambient").ok());
  EXPECT_GT(loudest(owner_pcm(app, "ambient")), 8000);
  const auto dictation = owner_pcm(app, "dictation");
  // An empty recording has a peak of 0 and would pass the check below without proving anything.
  ASSERT_FALSE(dictation.empty());
  EXPECT_LT(loudest(dictation), 300);
  for (const auto& e : owner_events(app, "native-audio-level", "dictation")) {
    EXPECT_EQ(e.payload["sysLevel"].get<double>(), 0.0);
  }
}

}  // namespace
}  // namespace tolvek::native_audio
