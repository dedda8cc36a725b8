/*
 * Answers the page's four SpeechMike requests and holds the rules for which output reports a page
 * may send. Status and diagnostics are read as a copy of the shared state and turned into JSON.
 * Both write commands share one path, which queues the report for the listener thread. The shape
 * checks run earlier, in the command table's readers, so the write functions themselves queue
 * whatever they are given.
 */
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
constexpr size_t kReportLength = 9;
constexpr uint8_t kLedReportId = 0x02;
constexpr size_t kLedByte = 6;
constexpr uint8_t kLedRecord = 0x0C;
constexpr uint8_t kModeReportId = 0x0D;
constexpr uint8_t kLastMode = 5;

// Starts at index 1 because both callers check byte 0, the report id, themselves.
bool zeros_except(const std::vector<uint8_t>& report, size_t kept) {
  for (size_t i = 1; i < report.size(); ++i)
    if (i != kept && report[i] != 0) return false;
  return true;
}
}  // namespace

bool is_led_report(const std::vector<uint8_t>& report) {
  // The size test comes first: && stops there on a short or empty report, so bytes 0 and 6 are
  // read only when they exist.
  return report.size() == kReportLength && report[0] == kLedReportId && zeros_except(report, kLedByte) &&
         (report[kLedByte] == 0 || report[kLedByte] == kLedRecord);
}

bool is_led_or_mode_report(const std::vector<uint8_t>& report) {
  if (is_led_report(report)) return true;
  if (report.size() != kReportLength) return false;
  // The free byte is index 8, the last: 0d, seven zeros and 05 pass, the same with 06 at the end
  // does not.
  if (report[0] == kModeReportId)
    return zeros_except(report, kReportLength - 1) && report[kReportLength - 1] <= kLastMode;
  return false;
}

Result<shell::Json> speechmike_get_status(SpeechMikeState& state) { return to_json(state.status->copy()); }

Result<shell::Json> speechmike_get_diagnostics(SpeechMikeState& state) { return to_json(state.diagnostics->copy()); }

Result<shell::Json> speechmike_set_led(SpeechMikeState& state, std::vector<uint8_t> report) {
  return queue_output_report(state, std::move(report));
}

Result<shell::Json> speechmike_write_report(SpeechMikeState& state, std::vector<uint8_t> report) {
  return queue_output_report(state, std::move(report));
}

}  // namespace tolvek::speechmike
