#include "speechmike/commands.h"

namespace tolvek::speechmike {
namespace {
// The caller learns nothing of the report's fate: no sender yet, no device
// open or a write failing later all answer null alike.
Result<shell::Json> queue_output_report(SpeechMikeState& state, std::vector<uint8_t> report) {
  state.sender.with([&](std::optional<Sender<OutputReport>>& sender) {
    if (sender) (void)sender->try_send(std::move(report));
  });
  return shell::Json(nullptr);
}
}  // namespace

Result<shell::Json> speechmike_get_status(SpeechMikeState& state) { return to_json(state.status->copy()); }

Result<shell::Json> speechmike_get_diagnostics(SpeechMikeState& state) { return to_json(state.diagnostics->copy()); }

Result<shell::Json> speechmike_set_led(SpeechMikeState& state, std::vector<uint8_t> report) {
  return queue_output_report(state, std::move(report));
}

Result<shell::Json> speechmike_write_report(SpeechMikeState& state, std::vector<uint8_t> report) {
  return queue_output_report(state, std::move(report));
}

}  // namespace tolvek::speechmike
