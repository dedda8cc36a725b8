// JSON forms of the SpeechMike records: key order is part of the contract
// with the web side.
#include "speechmike/state.h"

namespace tolvek::speechmike {
namespace {
// Both branches name the JSON type because a conditional needs one common type. Missing text
// becomes null, so the key is still present.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Both interface records open with the same four ids.
template <typename Entry>
nlohmann::ordered_json with_ids(const Entry& e) {
  // The callers append their own keys to this object; insertion order is kept, so the ids come
  // first.
  nlohmann::ordered_json j;
  j["vendorId"] = e.vendor_id;
  j["productId"] = e.product_id;
  j["usagePage"] = e.usage_page;
  j["usage"] = e.usage;
  return j;
}
}  // namespace

// The listener reports this at a disconnect and when a scan finds no Philips interface.
SpeechMikeStatus default_speechmike_status() { return {}; }

nlohmann::ordered_json to_json(const SpeechMikeStatus& s) {
  nlohmann::ordered_json j;
  j["connected"] = s.connected;
  j["status"] = s.status;
  j["vendorId"] = s.vendor_id;
  j["productId"] = s.product_id;
  j["model"] = optional_text(s.model);
  j["message"] = optional_text(s.message);
  return j;
}

nlohmann::ordered_json to_json(const SpeechMikeDeviceEntry& e) {
  nlohmann::ordered_json j = with_ids(e);
  j["product"] = optional_text(e.product);
  j["supported"] = e.supported;
  j["reason"] = e.reason;
  return j;
}

nlohmann::ordered_json to_json(const HidInterfaceEntry& e) {
  nlohmann::ordered_json j = with_ids(e);
  // Already passed through lossy_utf8 by interface_entry; nlohmann's dump() throws by default on
  // text that is not valid UTF-8.
  j["path"] = e.path;
  return j;
}

SpeechMikeDiagnostics empty_speechmike_diagnostics() { return {}; }

nlohmann::ordered_json to_json(const SpeechMikeDiagnostics& d) {
  nlohmann::ordered_json j;
  j["status"] = d.status;
  // Set explicitly because a fresh JSON value is null: without this line an empty list would reach
  // the web side as null, not []. The same holds for "listening".
  j["devices"] = nlohmann::ordered_json::array();
  for (const auto& e : d.devices) j["devices"].push_back(to_json(e));
  j["opened"] = d.opened ? to_json(*d.opened) : nlohmann::ordered_json(nullptr);
  j["listening"] = nlohmann::ordered_json::array();
  for (const auto& e : d.listening) j["listening"].push_back(to_json(e));
  j["reportsReceived"] = d.reports_received;
  j["lastReportHex"] = optional_text(d.last_report_hex);
  j["lastReportSource"] = optional_text(d.last_report_source);
  j["lastSwitch"] = optional_text(d.last_switch);
  return j;
}

}  // namespace tolvek::speechmike
