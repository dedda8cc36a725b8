/*
 * Answers start_hub_listener with what not_built returns, leaving the app untouched.
 */
#include "common/not_built.h"
#include "hub_auth/commands.h"

namespace tolvek::hub_auth {
Result<shell::Json> start_hub_listener(shell::App&) { return not_built("start_hub_listener"); }
}  // namespace tolvek::hub_auth
