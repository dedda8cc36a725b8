#include "hub_auth/commands.h"

#include "hub_auth/listener.h"

namespace tolvek::hub_auth {

// Answers {port, nonce}: the web side puts the nonce in the callback it
// gives the account hub, and the listener accepts only tokens that come
// back with it.
Result<shell::Json> start_hub_listener(HubAuth& hub_auth, shell::App& app) {
  auto started = start_listener(app, hub_auth.network);
  if (!started) return make_error(started.error());
  return shell::Json{{"port", started->port}, {"nonce", started->nonce}};
}

}  // namespace tolvek::hub_auth
