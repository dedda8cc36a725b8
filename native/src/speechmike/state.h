#pragma once
// SpeechMikeState: the managed state of the SpeechMike listener, and the
// records it holds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/channel.h"
#include "common/locked.h"

namespace tolvek::speechmike {

struct SpeechMikeStatus {
  bool connected = false;
  std::string status = "none";
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  std::optional<std::string> model;
  std::optional<std::string> message;
  bool operator==(const SpeechMikeStatus&) const = default;
};

SpeechMikeStatus default_speechmike_status();
nlohmann::ordered_json to_json(const SpeechMikeStatus& status);

// One Philips interface seen by the last scan.
struct SpeechMikeDeviceEntry {
  std::string reason;
  std::optional<std::string> product;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  bool supported = false;
  bool operator==(const SpeechMikeDeviceEntry&) const = default;
};
nlohmann::ordered_json to_json(const SpeechMikeDeviceEntry& entry);

// An interface the listener opened.
struct HidInterfaceEntry {
  std::string path;  // valid UTF-8
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  bool operator==(const HidInterfaceEntry&) const = default;
};
nlohmann::ordered_json to_json(const HidInterfaceEntry& entry);

struct SpeechMikeDiagnostics {
  std::string status;  // the last status value handed to the connection update
  std::vector<SpeechMikeDeviceEntry> devices;
  std::optional<HidInterfaceEntry> opened;
  std::vector<HidInterfaceEntry> listening;  // main interface first
  uint64_t reports_received = 0;              // never reset
  std::optional<std::string> last_report_hex;
  std::optional<std::string> last_report_source;
  std::optional<std::string> last_switch;  // never cleared
  bool operator==(const SpeechMikeDiagnostics&) const = default;
};
SpeechMikeDiagnostics empty_speechmike_diagnostics();
nlohmann::ordered_json to_json(const SpeechMikeDiagnostics& diagnostics);

// An output report without its report id.
using OutputReport = std::vector<uint8_t>;

struct SpeechMikeState {
  // Shared with the listener thread by reference count.
  std::shared_ptr<Locked<SpeechMikeStatus>> status =
      std::make_shared<Locked<SpeechMikeStatus>>(default_speechmike_status());
  std::shared_ptr<Locked<SpeechMikeDiagnostics>> diagnostics =
      std::make_shared<Locked<SpeechMikeDiagnostics>>(empty_speechmike_diagnostics());
  // Sender of the output-report channel, stored by the set-up hook.
  Locked<std::optional<Sender<OutputReport>>> sender;
};

}  // namespace tolvek::speechmike
