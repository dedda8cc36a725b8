#pragma once
// SpeechMikeState: the managed state of the SpeechMike listener.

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

// Diagnostics record of the listener (filled by the listener).
struct SpeechMikeDiagnostics {
  nlohmann::ordered_json record;  // the JSON form, keys in their order
};
SpeechMikeDiagnostics empty_speechmike_diagnostics();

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
