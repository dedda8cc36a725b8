#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "injector/paste.h"
#include "shell/app.h"

namespace tolvek::injector {
// null, or an error text ("CLIPBOARD_SET_FAILED: …" and the other codes).
// With `target`, the text goes only into that window (see inject_with).
Result<shell::Json> inject_text(Injector& injector, const std::string& text,
                                std::optional<uint64_t> target = std::nullopt);
// The window a text would go to now: {"window", "own"}, or null.
Result<shell::Json> injection_target(const Injector& injector);
}  // namespace tolvek::injector
