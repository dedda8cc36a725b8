// What the default playback device plays, through the monitor source of the
// server's default sink. Polled by its caller: no callback runs user code.

#include <pulse/pulseaudio.h>

#include <optional>

#include <fmt/format.h>

#include "platform/linux/backends.h"
#include "platform/linux/pulse_connection.h"
#include "platform/loopback_capture.h"

namespace tolvek::platform {
namespace pulse {
namespace {

// Records what the server's default sink plays and hands the samples out fragment by fragment. The
// source connects, looks up the default sink, reads its monitor name and sample spec, then has the
// stream connect and uncork. After that the caller polls next_packet_size(), reads with
// get_buffer() and gives the fragment back with release_buffer() before reading on. The stream
// keeps the connection alive through its shared pointer. Its open() expects the loop's lock to be
// held already, while the polling methods, stop() and the destructor take it themselves.
constexpr pa_usec_t kFragment = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kServerBuffer = 1000 * PA_USEC_PER_MSEC;

// Lives on the stack of PulseLoopbackSource::open(), so the query must have completed or been
// cancelled before that function returns.
struct SinkQuery {
  Connection* connection;
  bool found = false;
  std::string monitor_source;
  pa_sample_spec spec{};
};

// Runs on the loop's thread: once with eol 0 for the sink, then with a nonzero eol (negative on
// error) that ends the answer and wakes the waiter. The name is copied because info is valid only
// during the call.
void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* query = static_cast<SinkQuery*>(userdata);
  if (eol == 0 && info != nullptr) {
    query->found = true;
    query->monitor_source = info->monitor_source_name ? info->monitor_source_name : "";
    query->spec = info->sample_spec;
  }
  if (eol != 0) query->connection->signal();
}

// The samples are taken in the sink's own format when it is one the caller
// reads exactly; any other format (24-bit, 8-bit, companded) is converted by
// the server to float rather than misread.
std::pair<pa_sample_format_t, LoopbackSampleKind> stream_format_for(pa_sample_format_t sink_format) {
  // For example, an S16BE sink gives S16NE, so the server swaps the bytes on a little-endian host;
  // S24LE falls to the default and arrives as 4-byte floats.
  switch (sink_format) {
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE: return {PA_SAMPLE_S16NE, LoopbackSampleKind::I16};
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE: return {PA_SAMPLE_S32NE, LoopbackSampleKind::I32};
    default: return {PA_SAMPLE_FLOAT32NE, LoopbackSampleKind::F32};
  }
}

LoopbackOpenFailure step_failed(std::string step, std::string error) {
  return {LoopbackOpenFailure::Kind::StepFailed, std::move(step), std::move(error)};
}

class PulseLoopbackStream final : public LoopbackStream {
 public:
  explicit PulseLoopbackStream(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // Also cleans up after a failed open(). The state callback goes before the disconnect, so the
  // resulting state change no longer signals through the raw connection pointer. The lock is
  // released at the end of the body, before connection_ lets go of the loop.
  ~PulseLoopbackStream() override {
    if (stream_ == nullptr) return;
    Connection::Lock lock(*connection_);
    if (peeked_) pa_stream_drop(stream_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // With the lock held.
  std::optional<LoopbackOpenFailure> open(const std::string& monitor, const pa_sample_spec& sink_spec) {
    const auto [stream_format, kind] = stream_format_for(sink_spec.format);
    pa_sample_spec spec = sink_spec;
    spec.format = stream_format;
    format_ = LoopbackFormat{spec.channels, spec.rate, kind};
    // Bytes for one sample of every channel: 8 for stereo float. All byte counts from the server
    // are divided by it to give frames.
    frame_bytes_ = pa_frame_size(&spec);

    stream_ = pa_stream_new(connection_->context(), "Son de l’ordinateur", &spec, nullptr);
    if (stream_ == nullptr) return step_failed("pa_stream_new", connection_->last_error());
    pa_stream_set_state_callback(stream_, [](pa_stream*, void* c) { signal_connection(c); }, connection_.get());
    pa_buffer_attr attr{};
    // At 48000 Hz stereo float, one second is 384000 bytes here and the 10 ms fragment below is
    // 3840 bytes, or 480 frames.
    attr.maxlength = static_cast<uint32_t>(pa_usec_to_bytes(kServerBuffer, &spec));
    // These three concern playback only; -1 leaves them to the server.
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &spec));
    // Corked at the start, the stream delivers nothing until cork() below releases it, once it is
    // ready.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) < 0)
      return step_failed("pa_stream_connect_record", connection_->last_error());
    const bool settled = connection_->wait_until([&] {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      return state != PA_STREAM_CREATING && state != PA_STREAM_UNCONNECTED;
    });
    // The wait also ends on a failed or terminated stream, so READY has to be checked separately.
    if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY)
      return step_failed("pa_stream_connect_record", connection_->last_error());
    Status started = cork(*connection_, stream_, false);
    if (!started) return step_failed("pa_stream_cork", started.error());
    return std::nullopt;
  }

  const LoopbackFormat& format() const override { return format_; }

  Result<size_t> next_packet_size() override {
    Connection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return make_error(connection_->last_error());
    // Counts everything queued, which may span several fragments; get_buffer() returns just one of
    // them, so its frame count can be smaller. Zero means nothing to read yet.
    const size_t bytes = pa_stream_readable_size(stream_);
    if (bytes == static_cast<size_t>(-1)) return make_error(connection_->last_error());
    return bytes / frame_bytes_;
  }

  Result<LoopbackPacket> get_buffer() override {
    Connection::Lock lock(*connection_);
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) return make_error(connection_->last_error());
    // An empty queue must not be followed by a drop, so peeked_ stays false.
    if (bytes == 0) return make_error("aucun paquet");
    peeked_ = true;
    return LoopbackPacket{data, bytes / frame_bytes_};
  }

  Status release_buffer() override {
    Connection::Lock lock(*connection_);
    // pa_stream_drop() is valid only after a successful peek; a release without one does nothing.
    // The drop also ends the validity of the packet's data pointer.
    if (!peeked_) return {};
    peeked_ = false;
    if (pa_stream_drop(stream_) < 0) return make_error(connection_->last_error());
    return {};
  }

  void stop() override {
    Connection::Lock lock(*connection_);
    (void)cork(*connection_, stream_, true);
  }

 private:
  std::shared_ptr<Connection> connection_;
  pa_stream* stream_ = nullptr;
  LoopbackFormat format_;
  size_t frame_bytes_ = 1;
  bool peeked_ = false;
};

class PulseLoopbackSource final : public LoopbackSource {
 public:
  std::variant<std::unique_ptr<LoopbackStream>, LoopbackOpenFailure> open(KeepWaiting keep_waiting) override {
    auto connection = Connection::open(std::move(keep_waiting));
    if (!connection) return step_failed("pa_context_connect", connection.error());

    // Declared before the lock, so that on an early return the lock is released first, while the
    // stream and the loop still exist.
    auto stream = std::make_unique<PulseLoopbackStream>(*connection);
    Connection::Lock lock(**connection);
    auto defaults = server_defaults(**connection);
    if (!defaults) return step_failed("pa_context_get_server_info", defaults.error());
    if (defaults->sink.empty())
      return LoopbackOpenFailure{LoopbackOpenFailure::Kind::NoPlaybackDevice, "pa_context_get_server_info",
                                 "pas de sortie par défaut"};
    SinkQuery query{connection->get(), false, {}, {}};
    // On failure the operation is cancelled, so the callback cannot write to query after this
    // frame is gone.
    if (!(*connection)->wait_operation(
            pa_context_get_sink_info_by_name((*connection)->context(), defaults->sink.c_str(), on_sink_info, &query)))
      return step_failed("pa_context_get_sink_info_by_name", (*connection)->last_error());
    if (!query.found)
      return LoopbackOpenFailure{LoopbackOpenFailure::Kind::NoPlaybackDevice, "pa_context_get_sink_info_by_name",
                                 fmt::format("sortie {} introuvable", defaults->sink)};
    if (!pa_sample_spec_valid(&query.spec) || query.monitor_source.empty())
      return LoopbackOpenFailure{LoopbackOpenFailure::Kind::NoFormat, "pa_context_get_sink_info_by_name", ""};
    if (auto failure = stream->open(query.monitor_source, query.spec)) return *std::move(failure);
    return std::unique_ptr<LoopbackStream>(std::move(stream));
  }
};

}  // namespace
}  // namespace pulse

std::unique_ptr<LoopbackSource> make_pulse_loopback_source() { return std::make_unique<pulse::PulseLoopbackSource>(); }

}  // namespace tolvek::platform
