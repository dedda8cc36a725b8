// Placeholder until the HID listener is built: the state and commands exist,
// the listener thread starts and does nothing.
#include <thread>

#include "speechmike/commands.h"
#include "speechmike/listener.h"

namespace tolvek::speechmike {

SpeechMikeStatus default_speechmike_status() { return {}; }

// The ordered JSON type keeps insertion order, so the keys come out in the order of these lines.
nlohmann::ordered_json to_json(const SpeechMikeStatus& s) {
  nlohmann::ordered_json j;
  j["connected"] = s.connected;
  j["status"] = s.status;
  j["vendorId"] = s.vendor_id;
  j["productId"] = s.product_id;
  // Absent text is written as null; the key itself is not left out.
  j["model"] = s.model ? nlohmann::ordered_json(*s.model) : nullptr;
  j["message"] = s.message ? nlohmann::ordered_json(*s.message) : nullptr;
  return j;
}

// Builds the JSON record directly, with each field at its empty value; speechmike_get_diagnostics
// hands the stored record back unchanged.
SpeechMikeDiagnostics empty_speechmike_diagnostics() {
  nlohmann::ordered_json j;
  j["status"] = "";
  j["devices"] = nlohmann::ordered_json::array();
  j["opened"] = nullptr;
  j["listening"] = nlohmann::ordered_json::array();
  j["reportsReceived"] = 0;
  j["lastReportHex"] = nullptr;
  j["lastReportSource"] = nullptr;
  j["lastSwitch"] = nullptr;
  return {j};
}

Status spawn_speechmike_listener(shell::App&, Receiver<OutputReport> reports, SpeechMikeState&) {
  // The detached thread owns the receiver through the move and needs nothing from the caller's
  // frame. It takes each report off the channel and drops it, until recv() answers empty.
  std::thread([r = std::move(reports)]() mutable {
    while (r.recv()) {
    }
  }).detach();
  return {};
}

Result<shell::Json> speechmike_get_status(SpeechMikeState& state) {
  return to_json(state.status->copy());
}
Result<shell::Json> speechmike_get_diagnostics(SpeechMikeState& state) {
  return state.diagnostics->copy().record;
}
// Answers null as the queueing version does, but the report goes nowhere.
Result<shell::Json> speechmike_set_led(SpeechMikeState&, std::vector<uint8_t>) { return shell::Json(nullptr); }
Result<shell::Json> speechmike_write_report(SpeechMikeState&, std::vector<uint8_t>) { return shell::Json(nullptr); }

}  // namespace tolvek::speechmike
