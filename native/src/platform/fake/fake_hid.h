#pragma once
// Scripted HID devices for unit tests, with a fake clock that the listener's
// sleeps and the read time-outs advance.
//
// Each create_api() and refresh_devices() takes the next enumeration of the
// script; the last one stays once the script is used up, so a device stays
// plugged until the script unplugs it. Reads are scripted per path; a path
// with nothing left to read times out.
//
// Not thread-safe: the test runs the listener on its own thread.

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace tolvek::fake {

using std::chrono::milliseconds;

struct EnumerationStep {
  std::vector<platform::HidDeviceInfo> devices;
  std::optional<std::string> refresh_error;  // a refresh that takes this step fails
};

struct ReadStep {
  enum class Kind { Bytes, Timeout, Failure };
  Kind kind = Kind::Timeout;
  std::vector<uint8_t> bytes;
  std::string error;
  // A misbehaving library may claim more bytes than it put in the buffer.
  std::optional<size_t> claimed_count;

  static ReadStep data(std::vector<uint8_t> bytes) { return {Kind::Bytes, std::move(bytes), {}, {}}; }
  static ReadStep timeout() { return {}; }
  static ReadStep failure(std::string error) { return {Kind::Failure, {}, std::move(error), {}}; }
};

struct WriteRecord {
  std::string path;
  std::vector<uint8_t> bytes;
  milliseconds at;
};

class FakeHidWorld : public platform::HidHost {
 public:
  // --- script ---
  std::deque<EnumerationStep> enumerations;
  std::deque<std::string> creation_failures;      // the next create_api() calls fail with these
  std::map<std::string, std::string> open_errors;   // path → error, every open of it fails
  std::map<std::string, std::string> write_errors;  // path → error, every write to it fails
  std::map<std::string, std::deque<ReadStep>> reads;

  // --- record ---
  milliseconds now{0};
  std::vector<milliseconds> sleeps;
  std::vector<milliseconds> enumerated_at;  // each enumeration taken (creation or refresh)
  std::vector<std::string> opened_paths;
  std::vector<WriteRecord> writes;
  int creations = 0;
  int open_handles = 0;

  void sleep(milliseconds duration) {
    sleeps.push_back(duration);
    now += duration;
  }

  std::vector<std::vector<uint8_t>> writes_to(const std::string& path) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& w : writes)
      if (w.path == path) out.push_back(w.bytes);
    return out;
  }

  Result<std::unique_ptr<platform::HidApi>> create_api() override;

  class Device;
  class Api;

 private:
  friend class Api;
  std::vector<platform::HidDeviceInfo> current_;

  EnumerationStep next_enumeration() {
    enumerated_at.push_back(now);
    if (enumerations.empty()) return {current_, std::nullopt};
    EnumerationStep step = enumerations.front();
    if (enumerations.size() > 1) enumerations.pop_front();
    if (!step.refresh_error) current_ = step.devices;
    return step;
  }
};

class FakeHidWorld::Device : public platform::HidDevice {
 public:
  Device(FakeHidWorld& world, std::string path) : world_(world), path_(std::move(path)) { ++world_.open_handles; }
  ~Device() override { --world_.open_handles; }

  Status set_nonblocking() override { return {}; }

  Result<size_t> read_timeout(std::span<uint8_t> buffer, milliseconds timeout) override {
    auto& queue = world_.reads[path_];
    if (queue.empty()) {
      world_.now += timeout;
      return size_t{0};
    }
    ReadStep step = std::move(queue.front());
    queue.pop_front();
    switch (step.kind) {
      case ReadStep::Kind::Timeout:
        world_.now += timeout;
        return size_t{0};
      case ReadStep::Kind::Failure:
        return make_error(step.error);
      case ReadStep::Kind::Bytes:
        break;
    }
    const size_t copied = std::min(step.bytes.size(), buffer.size());
    if (copied > 0) std::memcpy(buffer.data(), step.bytes.data(), copied);
    return step.claimed_count.value_or(copied);
  }

  Result<size_t> write(std::span<const uint8_t> report) override {
    if (auto it = world_.write_errors.find(path_); it != world_.write_errors.end()) return make_error(it->second);
    world_.writes.push_back({path_, std::vector<uint8_t>(report.begin(), report.end()), world_.now});
    return report.size();
  }

 private:
  FakeHidWorld& world_;
  std::string path_;
};

class FakeHidWorld::Api : public platform::HidApi {
 public:
  Api(FakeHidWorld& world, std::vector<platform::HidDeviceInfo> devices) : world_(world), devices_(std::move(devices)) {}

  Status refresh_devices() override {
    EnumerationStep step = world_.next_enumeration();
    if (step.refresh_error) return make_error(*step.refresh_error);
    devices_ = std::move(step.devices);
    return {};
  }
  const std::vector<platform::HidDeviceInfo>& devices() const override { return devices_; }

  Result<std::unique_ptr<platform::HidDevice>> open(const platform::HidDeviceInfo& info) override {
    world_.opened_paths.push_back(info.path);
    if (auto it = world_.open_errors.find(info.path); it != world_.open_errors.end()) return make_error(it->second);
    return std::unique_ptr<platform::HidDevice>(std::make_unique<Device>(world_, info.path));
  }

 private:
  FakeHidWorld& world_;
  std::vector<platform::HidDeviceInfo> devices_;
};

inline Result<std::unique_ptr<platform::HidApi>> FakeHidWorld::create_api() {
  ++creations;
  if (!creation_failures.empty()) {
    std::string error = std::move(creation_failures.front());
    creation_failures.pop_front();
    return make_error(std::move(error));
  }
  EnumerationStep step = next_enumeration();
  return std::unique_ptr<platform::HidApi>(std::make_unique<Api>(*this, step.refresh_error ? current_ : step.devices));
}

}  // namespace tolvek::fake
