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
}  // namespace tolvek::speechmike
