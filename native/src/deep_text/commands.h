#pragma once
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "deep_text/edit_input.h"
#include "shell/app.h"

namespace tolvek::deep_text {
Result<shell::Json> apply_text_edits(const std::vector<EditInput>& edits, double min_score, const ShownPassage& shown);
Result<shell::Json> read_caret_window(uint64_t before, uint64_t after);
Result<shell::Json> read_selection_clipboard(uint64_t settle_ms, uint64_t max_units);
}  // namespace tolvek::deep_text
