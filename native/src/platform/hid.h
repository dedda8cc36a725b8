#pragma once
// HID devices as the SpeechMike listener needs them: enumerate every HID
// interface of the machine, open one by its path, read input reports with a
// time-out and write output reports. linux/hidapi_hid.cpp implements it over
// the hidraw backend of the HID library; fake/fake_hid.h scripts it for tests.
//
// Not thread-safe: one thread owns a session and its devices.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvek::platform {

// One enumerated HID interface (a top-level collection of a device).
struct HidDeviceInfo {
  std::string path;  // the system path, as raw bytes (not necessarily UTF-8)
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  std::optional<std::string> product;  // UTF-8; absent when the system reports none
  // As the library gives it; used only to open an interface without a path.
  std::optional<std::wstring> serial_number;
  bool operator==(const HidDeviceInfo&) const = default;
};

// An open interface. Closed when destroyed.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual Status set_nonblocking() = 0;
  // Reads one input report into `buffer`: the count of bytes read, 0 when
  // nothing came within `timeout`, an error when the device failed (an
  // unplugged device fails).
  virtual Result<size_t> read_timeout(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
  // Writes one output report; its first byte is the report id. Answers the
  // count of bytes written.
  virtual Result<size_t> write(std::span<const uint8_t> report) = 0;
};

// One session of the HID library with the enumeration it last made.
class HidApi {
 public:
  virtual ~HidApi() = default;
  // Enumerates again. On failure the previous list stays.
  virtual Status refresh_devices() = 0;
  virtual const std::vector<HidDeviceInfo>& devices() const = 0;
  // Opens by path; an interface without a path is opened by its ids and
  // serial number.
  virtual Result<std::unique_ptr<HidDevice>> open(const HidDeviceInfo& info) = 0;
};

// Creates sessions: sets the library up and makes the first enumeration.
class HidHost {
 public:
  virtual ~HidHost() = default;
  virtual Result<std::unique_ptr<HidApi>> create_api() = 0;
};

}  // namespace tolvek::platform
