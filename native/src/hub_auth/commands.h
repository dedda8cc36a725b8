#pragma once
#include "common/result.h"
#include "shell/app.h"

namespace tolvek::hub_auth {
// Answers the listening port (a 16-bit unsigned number) or a French error.
Result<shell::Json> start_hub_listener(shell::App& app);
}  // namespace tolvek::hub_auth
