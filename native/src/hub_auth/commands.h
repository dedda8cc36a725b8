#pragma once
#include "common/result.h"
#include "platform/loopback.h"
#include "shell/app.h"

namespace tolvek::hub_auth {
// The login listener of the process, built by the composition root over the
// sockets it binds, which live as long as the process. The command reaches
// it as its state.
struct HubAuth {
  explicit HubAuth(platform::LoopbackNetwork& sockets) : network(sockets) {}
  platform::LoopbackNetwork& network;
};

// Starts the login listener. Answers {port, nonce} (the port a 16-bit
// unsigned number, the nonce the secret the callback must carry) or a
// French error.
Result<shell::Json> start_hub_listener(HubAuth& hub_auth, shell::App& app);
}  // namespace tolvek::hub_auth
