/*
 * Simulates microphone capture and loopback capture without sound hardware. On the microphone
 * side, open_host copies the script into a host, the host makes devices, and a device builds a
 * stream that receives deliver and fail_stream once play succeeds. On the loopback side, queued
 * packets are read through a stream in the order next_packet_size, get_buffer, release_buffer.
 * Each fake keeps its counters and live data in a Core behind a mutex, shared by shared_ptr with
 * the objects it hands out, so a stream can outlive the fake that made it and tests can check that
 * streams were released.
 */
#pragma once
// In-process audio layer for unit tests: scripted microphones and formats,
// a live stream that the test drives in place of the layer's own thread, and
// a loopback that plays queued packets.

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/loopback_capture.h"

namespace tolvek::fake {

struct FakeMicrophone {
  std::optional<std::string> name;  // nullopt: the name cannot be read
  Result<platform::InputConfig> config = platform::InputConfig{1, 16000, platform::SampleFormat::F32};
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  // Building the stream waits until the caller gives up, as a device that
  // never answers would.
  bool never_answers = false;
  // While set, taking the stream down waits, as a slow sound server would.
  std::shared_ptr<std::atomic<bool>> slow_close;
};

class FakeAudioBackend : public platform::AudioBackend {
 public:
  // Script, set before a capture starts.
  std::vector<FakeMicrophone> devices;
  std::optional<size_t> default_device;  // index into devices
  bool list_fails = false;

  std::unique_ptr<platform::AudioHost> open_host(platform::KeepWaiting keep_waiting) override {
    std::lock_guard lock(core_->mutex);
    ++core_->hosts_opened;
    // The host gets copies of the script, so later changes to devices or default_device reach only
    // hosts opened afterwards.
    return std::make_unique<Host>(core_, devices, default_device, list_fails, std::move(keep_waiting));
  }

  // Hands a buffer to the playing stream's data callback from the calling
  // thread; false when no stream plays.
  bool deliver(const platform::SampleBuffer& buffer) {
    // Held through the callback, so the stream cannot finish its destruction while on_data runs.
    // The callback must therefore not drop the stream or call this fake's locking methods: the
    // mutex is not recursive and would deadlock.
    std::lock_guard lock(core_->mutex);
    if (core_->live == nullptr) return false;
    core_->live->on_data(buffer);
    return true;
  }
  // Reports an error but leaves the stream live: later deliver calls still reach it until it is
  // dropped.
  bool fail_stream(const std::string& error) {
    std::lock_guard lock(core_->mutex);
    if (core_->live == nullptr) return false;
    core_->live->on_error(error);
    return true;
  }

  int hosts_opened() const { return read(&Core::hosts_opened); }
  int streams_built() const { return read(&Core::streams_built); }
  int streams_dropped() const { return read(&Core::streams_dropped); }
  bool stream_playing() const {
    std::lock_guard lock(core_->mutex);
    return core_->live != nullptr;
  }
  std::optional<std::string> last_opened() const {
    std::lock_guard lock(core_->mutex);
    return core_->last_opened;
  }

 private:
  struct Stream;
  struct Core {
    mutable std::mutex mutex;
    // Not owned: set by play and cleared by the stream's destructor, so it does not outlast the
    // stream.
    Stream* live = nullptr;
    int hosts_opened = 0, streams_built = 0, streams_dropped = 0;
    std::optional<std::string> last_opened;
  };

  struct Stream : platform::InputStream {
    Stream(std::shared_ptr<Core> core, FakeMicrophone spec, platform::DataCallback data, platform::ErrorCallback error)
        : core(std::move(core)), spec(std::move(spec)), on_data(std::move(data)), on_error(std::move(error)) {}
    ~Stream() override {
      while (spec.slow_close && spec.slow_close->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Taken after the slow_close wait, so during it a live stream still counts as playing and
      // the other methods are not blocked.
      std::lock_guard lock(core->mutex);
      // A stream played later may have replaced this one; dropping the older must not silence it.
      if (core->live == this) core->live = nullptr;
      ++core->streams_dropped;
    }
    Status play() override {
      if (spec.play_error) return make_error(*spec.play_error);
      std::lock_guard lock(core->mutex);
      core->live = this;
      return {};
    }
    std::shared_ptr<Core> core;
    FakeMicrophone spec;
    platform::DataCallback on_data;
    platform::ErrorCallback on_error;
  };

  struct Device : platform::InputDevice {
    Device(std::shared_ptr<Core> core, FakeMicrophone spec, platform::KeepWaiting keep)
        : core(std::move(core)), spec(std::move(spec)), keep(std::move(keep)) {}
    Result<std::string> name() const override {
      if (!spec.name) return make_error("nom illisible");
      return *spec.name;
    }
    Result<platform::InputConfig> default_input_config() const override { return spec.config; }
    // The requested configuration is ignored: deliver passes on whatever variant the test gives,
    // so the test must match the format the code under test expects.
    Result<std::unique_ptr<platform::InputStream>> build_input_stream(const platform::InputConfig&,
                                                                      platform::DataCallback data,
                                                                      platform::ErrorCallback error) override {
      // Waits without the mutex, so tests can still read the counters. It ends only when keep
      // answers false; streams_built stays unchanged on this path and on build_error.
      if (spec.never_answers) {
        while (keep()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return make_error("abandonné");
      }
      if (spec.build_error) return make_error(*spec.build_error);
      std::lock_guard lock(core->mutex);
      ++core->streams_built;
      core->last_opened = spec.name;
      return std::unique_ptr<platform::InputStream>(
          std::make_unique<Stream>(core, spec, std::move(data), std::move(error)));
    }
    std::shared_ptr<Core> core;
    FakeMicrophone spec;
    platform::KeepWaiting keep;
  };

  struct Host : platform::AudioHost {
    Host(std::shared_ptr<Core> core, std::vector<FakeMicrophone> devices, std::optional<size_t> default_device,
         bool list_fails, platform::KeepWaiting keep)
        : core(std::move(core)), devices(std::move(devices)), default_device(default_device), list_fails(list_fails),
          keep(std::move(keep)) {}
    Result<std::vector<std::shared_ptr<platform::InputDevice>>> input_devices() override {
      if (list_fails) return make_error("liste indisponible");
      std::vector<std::shared_ptr<platform::InputDevice>> out;
      // Fresh Device objects on each call: the same microphone from here and from
      // default_input_device gives different pointers, so a pointer does not identify a
      // microphone.
      for (const auto& spec : devices) out.push_back(std::make_shared<Device>(core, spec, keep));
      return out;
    }
    std::shared_ptr<platform::InputDevice> default_input_device() override {
      // An index outside the list counts as no microphone: with two devices, 2 gives nullptr.
      if (!default_device || *default_device >= devices.size()) return nullptr;
      return std::make_shared<Device>(core, devices[*default_device], keep);
    }
    std::shared_ptr<Core> core;
    std::vector<FakeMicrophone> devices;
    std::optional<size_t> default_device;
    bool list_fails;
    platform::KeepWaiting keep;
  };

  // The pointer to member picks the counter, so one locked read serves all three.
  int read(int Core::*field) const {
    std::lock_guard lock(core_->mutex);
    return (*core_).*field;
  }

  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// Interleaved samples of type T as the bytes of one loopback packet.
template <typename T>
std::vector<uint8_t> packet_bytes(std::initializer_list<T> samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(T));
  std::memcpy(bytes.data(), samples.begin(), bytes.size());
  return bytes;
}

class FakeLoopbackSource : public platform::LoopbackSource {
 public:
  // Script, set before the capture starts.
  std::optional<platform::LoopbackOpenFailure> failure;
  platform::LoopbackFormat format{2, 48000, platform::LoopbackSampleKind::F32};

  // A packet of `frames` frames; empty bytes make it a silent packet.
  void queue_packet(std::vector<uint8_t> bytes, size_t frames) {
    std::lock_guard lock(core_->mutex);
    // The frame count is stored as given, so the caller must make it fit the bytes and the format.
    core_->packets.push_back({std::move(bytes), frames});
  }

  std::variant<std::unique_ptr<platform::LoopbackStream>, platform::LoopbackOpenFailure> open(
      platform::KeepWaiting) override {
    std::lock_guard lock(core_->mutex);
    // Counted before the failure check, so refused opens are included.
    ++core_->opens;
    if (failure) return *failure;
    // Packets stay in the core, not the stream: those queued before opening are waiting, and
    // unread ones remain for a stream opened later.
    return std::unique_ptr<platform::LoopbackStream>(std::make_unique<Stream>(core_, format));
  }

  int opens() const { return read(&Core::opens); }
  int stops() const { return read(&Core::stops); }
  int streams_released() const { return read(&Core::released); }
  size_t packets_left() const {
    std::lock_guard lock(core_->mutex);
    return core_->packets.size();
  }

 private:
  struct Packet {
    std::vector<uint8_t> bytes;
    size_t frames;
  };
  struct Core {
    mutable std::mutex mutex;
    std::deque<Packet> packets;
    int opens = 0, stops = 0, released = 0;
  };
  struct Stream : platform::LoopbackStream {
    Stream(std::shared_ptr<Core> core, platform::LoopbackFormat format) : core(std::move(core)), fmt(format) {}
    ~Stream() override {
      std::lock_guard lock(core->mutex);
      ++core->released;
    }
    const platform::LoopbackFormat& format() const override { return fmt; }
    Result<size_t> next_packet_size() override {
      std::lock_guard lock(core->mutex);
      return core->packets.empty() ? size_t{0} : core->packets.front().frames;
    }
    Result<platform::LoopbackPacket> get_buffer() override {
      std::lock_guard lock(core->mutex);
      if (core->packets.empty()) return make_error("aucun paquet");
      // Moving into held keeps the bytes alive after the queue lets go of them. The returned
      // pointer is good until release_buffer, the next successful get_buffer or the stream's end.
      held = std::move(core->packets.front());
      core->packets.pop_front();
      // A null pointer marks the silent packet; its frame count is still given.
      return platform::LoopbackPacket{held.bytes.empty() ? nullptr : held.bytes.data(), held.frames};
    }
    Status release_buffer() override {
      held = {};
      return {};
    }
    void stop() override {
      std::lock_guard lock(core->mutex);
      // Only counted: queued packets can still be read after a stop.
      ++core->stops;
    }
    std::shared_ptr<Core> core;
    platform::LoopbackFormat fmt;
    Packet held;
  };

  int read(int Core::*field) const {
    std::lock_guard lock(core_->mutex);
    return (*core_).*field;
  }

  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace tolvek::fake
