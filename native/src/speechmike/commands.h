#pragma once
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "shell/app.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {
Result<shell::Json> speechmike_get_status(SpeechMikeState& state);
Result<shell::Json> speechmike_get_diagnostics(SpeechMikeState& state);
Result<shell::Json> speechmike_set_led(SpeechMikeState& state, std::vector<uint8_t> report);
Result<shell::Json> speechmike_write_report(SpeechMikeState& state, std::vector<uint8_t> report);

// The two output reports the web view builds, without their report id: the
// LED report (02, five zeros, 00 or 0c, two zeros) and the mode report (0d,
// seven zeros, a mode 0 to 5).
bool is_led_report(const std::vector<uint8_t>& report);
bool is_led_or_mode_report(const std::vector<uint8_t>& report);
}  // namespace tolvek::speechmike
