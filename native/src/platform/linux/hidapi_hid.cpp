// HID devices over the HID library's hidraw backend.
//
// The library is set up once for the process and never finalised: sessions
// are replaced while the listener runs (after a mode switch), and finalising
// would pull the library out from under the session that replaces it.
#include <hidapi.h>

#include "common/utf8.h"
#include "platform/hid.h"
#include "platform/linux/backends.h"

namespace tolvek::platform {
namespace {

// wchar_t holds UTF-32 on this platform.
std::optional<std::string> from_wide(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  std::u32string code_points;
  for (; *text != L'\0'; ++text) code_points += static_cast<char32_t>(*text);
  return encode_utf8(code_points);
}

std::string error_text(hid_device* device) {
  const auto text = from_wide(hid_error(device));
  return text && !text->empty() ? *text : "erreur HID inconnue";
}

class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  Status set_nonblocking() override {
    if (hid_set_nonblocking(device_, 1) != 0) return make_error(error_text(device_));
    return {};
  }

  Result<size_t> read_timeout(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const int n = hid_read_timeout(device_, buffer.data(), buffer.size(), static_cast<int>(timeout.count()));
    if (n < 0) return make_error(error_text(device_));
    return static_cast<size_t>(n);
  }

  Result<size_t> write(std::span<const uint8_t> report) override {
    const int n = hid_write(device_, report.data(), report.size());
    if (n < 0) return make_error(error_text(device_));
    return static_cast<size_t>(n);
  }

 private:
  hid_device* device_;
};

std::vector<HidDeviceInfo> enumerate_all() {
  std::vector<HidDeviceInfo> list;
  // A null list means either no device or a failure; the library does not
  // tell them apart reliably, and both leave nothing to open.
  hid_device_info* head = hid_enumerate(0, 0);
  for (const hid_device_info* it = head; it != nullptr; it = it->next) {
    list.push_back(HidDeviceInfo{
        .path = it->path ? it->path : "",
        .vendor_id = it->vendor_id,
        .product_id = it->product_id,
        .usage_page = it->usage_page,
        .usage = it->usage,
        .product = from_wide(it->product_string),
        .serial_number = it->serial_number ? std::optional<std::wstring>(it->serial_number) : std::nullopt,
    });
  }
  hid_free_enumeration(head);
  return list;
}

class HidapiSession final : public HidApi {
 public:
  explicit HidapiSession(std::vector<HidDeviceInfo> devices) : devices_(std::move(devices)) {}

  Status refresh_devices() override {
    devices_ = enumerate_all();
    return {};
  }
  const std::vector<HidDeviceInfo>& devices() const override { return devices_; }

  Result<std::unique_ptr<HidDevice>> open(const HidDeviceInfo& info) override {
    hid_device* device = nullptr;
    if (!info.path.empty()) {
      device = hid_open_path(info.path.c_str());
    } else {
      device = hid_open(info.vendor_id, info.product_id, info.serial_number ? info.serial_number->c_str() : nullptr);
    }
    if (device == nullptr) return make_error(error_text(nullptr));
    return std::unique_ptr<HidDevice>(std::make_unique<HidapiDevice>(device));
  }

 private:
  std::vector<HidDeviceInfo> devices_;
};

class HidapiHost final : public HidHost {
 public:
  Result<std::unique_ptr<HidApi>> create_api() override {
    if (hid_init() != 0) return make_error(error_text(nullptr));
    return std::unique_ptr<HidApi>(std::make_unique<HidapiSession>(enumerate_all()));
  }
};

}  // namespace

std::unique_ptr<HidHost> make_hidapi_host() { return std::make_unique<HidapiHost>(); }

}  // namespace tolvek::platform
