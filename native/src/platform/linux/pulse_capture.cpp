// Microphones through PulseAudio: sources that are not monitors, their own
// sample format, and record streams that never follow the server to
// another device (an unplugged microphone must fail, not fall silent).

#include <pulse/pulseaudio.h>

#include <cstring>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

#include "common/log.h"
#include "platform/audio_capture.h"
#include "platform/linux/backends.h"
#include "platform/linux/pulse_connection.h"

namespace tolvek::platform {
namespace pulse {
namespace {

constexpr std::string_view kLogTarget = "velkaro_tolvek::native_audio";
// Without a small fragment size the server hands data over in chunks of
// seconds.
constexpr pa_usec_t kFragment = 10 * PA_USEC_PER_MSEC;

// A copy of what is needed from pa_source_info, whose strings live only as long as the callback
// that receives them.
struct SourceRecord {
  std::string name;
  std::string description;
  bool monitor = false;
  pa_sample_spec spec{};
};

// Folds both byte orders together, and packed and padded 24-bit samples into I24. The result
// describes the source's own format; build_input_stream() accepts F32 and I16, and the server
// converts when the two differ.
SampleFormat format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8: return SampleFormat::U8;
    case PA_SAMPLE_ALAW: return SampleFormat::ALaw;
    case PA_SAMPLE_ULAW: return SampleFormat::ULaw;
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE: return SampleFormat::I16;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: return SampleFormat::F32;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE: return SampleFormat::I32;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return SampleFormat::I24;
    default: return SampleFormat::I8;  // no other format exists in the server
  }
}

struct SourceQuery {
  Connection* connection;
  std::vector<SourceRecord> records;
};

// Runs on the loop thread with eol 0 for a source, then with a nonzero eol at the end. A negative
// eol means the request failed; it adds no record but still signals, or wait_operation() would
// sleep on.
void on_source_info(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* query = static_cast<SourceQuery*>(userdata);
  if (eol == 0 && info != nullptr) {
    query->records.push_back({info->name ? info->name : "", info->description ? info->description : "",
                              info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec});
  }
  if (eol != 0) query->connection->signal();
}

// With the lock held.
Result<std::vector<SourceRecord>> list_sources(Connection& connection, const char* only_name) {
  // The callback writes into this stack frame. That holds because wait_operation() cancels the
  // request when it gives up, so no callback comes after the return.
  SourceQuery query{&connection, {}};
  pa_operation* op =
      only_name == nullptr
          ? pa_context_get_source_info_list(connection.context(), on_source_info, &query)
          : pa_context_get_source_info_by_name(connection.context(), only_name, on_source_info, &query);
  if (!connection.wait_operation(op)) return make_error(connection.last_error());
  return std::move(query.records);
}

// Both callbacks run on the PulseAudio loop thread with its lock held, so slow work in them stalls
// the whole connection. connect() leaves the stream paused and play() starts it; until then
// `playing_`, guarded by the same lock, holds back data and errors.
class PulseInputStream final : public InputStream {
 public:
  PulseInputStream(std::shared_ptr<Connection> connection, SampleFormat format, DataCallback on_data,
                   ErrorCallback on_error)
      : connection_(std::move(connection)), format_(format), on_data_(std::move(on_data)),
        on_error_(std::move(on_error)) {}

  ~PulseInputStream() override {
    if (stream_ == nullptr) return;
    Connection::Lock lock(*connection_);
    // The callbacks go first, so that the disconnect below is not reported as an error.
    // `connection_` is released after the lock is, which matters because dropping the last
    // reference stops the loop thread.
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // With the lock held.
  Status connect(const std::string& source, const InputConfig& config) {
    pa_sample_spec spec{};
    // Native byte order, since samples are handed on as plain C++ values. Treating everything but
    // F32 as 16-bit relies on build_input_stream() having refused other formats.
    spec.format = format_ == SampleFormat::F32 ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE;
    spec.rate = config.sample_rate;
    spec.channels = static_cast<uint8_t>(config.channels == 0 ? 1 : config.channels);
    if (!pa_sample_spec_valid(&spec))
      return make_error(fmt::format("spécification invalide ({} Hz, {} canaux)", config.sample_rate, config.channels));
    frame_bytes_ = pa_frame_size(&spec);
    stream_ = pa_stream_new(connection_->context(), "Dictée", &spec, nullptr);
    if (stream_ == nullptr) return make_error(fmt::format("pa_stream_new: {}", connection_->last_error()));
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // -1 leaves the value to the server; these three concern playback streams.
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // At 48000 Hz in stereo float, 10 ms is 480 frames of 8 bytes, so 3840 bytes.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &spec));
    // Corked means that no audio flows before play(). ADJUST_LATENCY asks the server to tune the
    // device's own latency to the fragment size.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                      PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0)
      return make_error(fmt::format("pa_stream_connect_record: {}", connection_->last_error()));
    // The wait also ends on failure or when the caller gives up, so the state is tested again
    // below.
    const bool ready = connection_->wait_until([&] {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      return state != PA_STREAM_CREATING && state != PA_STREAM_UNCONNECTED;
    });
    if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY)
      return make_error(fmt::format("pa_stream_connect_record: {}", connection_->last_error()));
    return {};
  }

  Status play() override {
    Connection::Lock lock(*connection_);
    Status uncorked = cork(*connection_, stream_, false);
    if (!uncorked) return make_error(fmt::format("pa_stream_cork: {}", uncorked.error()));
    // Set once the server has confirmed, so a refused start leaves it false. Fragments that arrive
    // earlier are dropped by deliver().
    playing_ = true;
    return {};
  }

 private:
  static void on_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseInputStream*>(userdata);
    // Wakes the wait in connect(). During that wait `playing_` is false, so a failure goes back
    // through the return value of connect() and not through `on_error_`.
    self->connection_->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (self->playing_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->on_error_)
      self->on_error_(fmt::format("PulseAudio: {}", self->connection_->last_error()));
  }

  static void on_read(pa_stream* stream, size_t, void* userdata) {
    auto* self = static_cast<PulseInputStream*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      // Zero bytes means an empty buffer, for which pa_stream_drop() must not be called. A null
      // pointer with a size is a gap, and has to be dropped like data or the loop would meet it
      // again.
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
      self->deliver(data, bytes);
      pa_stream_drop(stream);
    }
  }

  // `data` null is a gap in the server's buffer: it is handed on as silence
  // so that the timing of what follows stays right.
  void deliver(const void* data, size_t bytes) {
    const size_t sample_bytes = format_ == SampleFormat::F32 ? sizeof(float) : sizeof(int16_t);
    // Counts whole frames: in 16-bit stereo, 1922 bytes make 480 frames of 4 bytes, so 960
    // samples, and the 2 odd bytes are left out.
    const size_t samples = (bytes / frame_bytes_) * (frame_bytes_ / sample_bytes);
    if (samples == 0 || !playing_) return;
    if (format_ == SampleFormat::F32)
      hand_over<float>(data, samples, float_scratch_);
    else
      hand_over<int16_t>(data, samples, int_scratch_);
  }

  // Hands on the server's memory directly when it is aligned for T, and a copy otherwise. Either
  // way the span is valid only during the call: on_read() then drops the fragment, and the next
  // copy reuses `scratch`.
  template <typename T>
  void hand_over(const void* data, size_t samples, std::vector<T>& scratch) {
    const bool aligned = data != nullptr && reinterpret_cast<uintptr_t>(data) % alignof(T) == 0;
    if (aligned) {
      on_data_(SampleBuffer(std::span<const T>(static_cast<const T*>(data), samples)));
      return;
    }
    // Zero is silence in both sample types, so a gap needs nothing more.
    scratch.assign(samples, T{});
    if (data != nullptr) std::memcpy(scratch.data(), data, samples * sizeof(T));
    on_data_(SampleBuffer(std::span<const T>(scratch.data(), samples)));
  }

  std::shared_ptr<Connection> connection_;
  SampleFormat format_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  // 1 until connect() sets the real size, so the division in deliver() is defined from the start.
  size_t frame_bytes_ = 1;
  bool playing_ = false;
  std::vector<float> float_scratch_;
  std::vector<int16_t> int_scratch_;
};

// Keeps its own share of the connection, so a device stays usable after the host that listed it is
// gone.
class PulseInputDevice final : public InputDevice {
 public:
  PulseInputDevice(std::shared_ptr<Connection> connection, SourceRecord record)
      : connection_(std::move(connection)), record_(std::move(record)) {}

  Result<std::string> name() const override {
    return record_.description.empty() ? record_.name : record_.description;
  }

  Result<InputConfig> default_input_config() const override {
    Connection::Lock lock(*connection_);
    // Asks the server again instead of trusting the stored record, whose format may have changed
    // since the listing. An empty answer means the source is gone.
    auto records = list_sources(*connection_, record_.name.c_str());
    if (!records) return make_error(fmt::format("source {} : {}", record_.name, records.error()));
    if (records->empty()) return make_error(fmt::format("source {} introuvable", record_.name));
    const pa_sample_spec& spec = records->front().spec;
    return InputConfig{spec.channels, spec.rate, format_of(spec.format)};
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, DataCallback on_data,
                                                          ErrorCallback on_error) override {
    if (config.format != SampleFormat::F32 && config.format != SampleFormat::I16)
      return make_error(fmt::format("format {} non pris en charge par PulseAudio", sample_format_name(config.format)));
    auto stream = std::make_unique<PulseInputStream>(connection_, config.format, std::move(on_data), std::move(on_error));
    // The lock ends with the lambda, before a failed stream is destroyed: its destructor takes the
    // lock itself.
    Status connected = [&] {
      Connection::Lock lock(*connection_);
      return stream->connect(record_.name, config);
    }();
    if (!connected) return make_error(connected.error());
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  std::shared_ptr<Connection> connection_;
  SourceRecord record_;
};

class PulseAudioHost final : public AudioHost {
 public:
  explicit PulseAudioHost(KeepWaiting keep_waiting) : keep_waiting_(std::move(keep_waiting)) {}

  Result<std::vector<std::shared_ptr<InputDevice>>> input_devices() override {
    auto connection = connect();
    if (!connection) return make_error(connection.error());
    Connection::Lock lock(**connection);
    auto records = list_sources(**connection, nullptr);
    if (!records) return make_error(records.error());
    std::vector<std::shared_ptr<InputDevice>> devices;
    for (auto& record : *records)
      if (!record.monitor) devices.push_back(std::make_shared<PulseInputDevice>(*connection, std::move(record)));
    return devices;
  }

  // The server's default source unless it is a monitor; then the first
  // microphone it has.
  std::shared_ptr<InputDevice> default_input_device() override {
    auto connection = connect();
    if (!connection) {
      LOG_WARN(kLogTarget, "serveur audio injoignable", {"erreur", connection.error()});
      return nullptr;
    }
    Connection::Lock lock(**connection);
    // A failure here is tolerated: no name matches then, and the first microphone is taken.
    auto defaults = server_defaults(**connection);
    auto records = list_sources(**connection, nullptr);
    if (!records) {
      LOG_WARN(kLogTarget, "liste des sources indisponible", {"erreur", records.error()});
      return nullptr;
    }
    // With monitor A, microphones B and C, and C as default, B is held first, then C replaces it
    // and ends the search. The pointer reaches into `records`, so the record is copied on return.
    const SourceRecord* chosen = nullptr;
    for (const auto& record : *records) {
      if (record.monitor) continue;
      if (defaults && record.name == defaults->source) {
        chosen = &record;
        break;
      }
      if (chosen == nullptr) chosen = &record;
    }
    if (chosen == nullptr) return nullptr;
    return std::make_shared<PulseInputDevice>(*connection, *chosen);
  }

 private:
  Result<std::shared_ptr<Connection>> connect() {
    // Reused until it fails, then replaced. Devices made earlier keep the old connection through
    // their own pointer.
    if (connection_ && !connection_->failed()) return connection_;
    auto opened = Connection::open(keep_waiting_);
    if (!opened) return make_error(fmt::format("connexion au serveur PulseAudio impossible ({})", opened.error()));
    connection_ = *opened;
    return connection_;
  }

  KeepWaiting keep_waiting_;
  std::shared_ptr<Connection> connection_;
};

class PulseAudioBackend final : public AudioBackend {
 public:
  std::unique_ptr<AudioHost> open_host(KeepWaiting keep_waiting) override {
    return std::make_unique<PulseAudioHost>(std::move(keep_waiting));
  }
};

}  // namespace
}  // namespace pulse

std::unique_ptr<AudioBackend> make_pulse_audio_backend() { return std::make_unique<pulse::PulseAudioBackend>(); }

}  // namespace tolvek::platform
