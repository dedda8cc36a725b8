#pragma once
#include "common/result.h"
#include "platform/loopback.h"
#include "shell/app.h"

namespace tolvek::hub_auth {
// The sockets the listener binds, handed over once by the application at
// start-up; they must live as long as the process.
void provide_loopback_network(platform::LoopbackNetwork& network);

// Starts the login listener. Answers {port, nonce} (the port a 16-bit
// unsigned number, the nonce the secret the callback must carry) or a
// French error.
Result<shell::Json> start_hub_listener(shell::App& app);
}  // namespace tolvek::hub_auth
