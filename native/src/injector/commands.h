#pragma once
#include <string>

#include "common/result.h"
#include "shell/app.h"

namespace tolvek::injector {
// null, or an error text ("CLIPBOARD_SET_FAILED: …" and the other codes).
Result<shell::Json> inject_text(const std::string& text);
}  // namespace tolvek::injector
