#include "hub_auth/commands.h"

#include "common/provided.h"
#include "hub_auth/listener.h"

namespace tolvek::hub_auth {
namespace {
Provided<platform::LoopbackNetwork*>& handed_over() {
  static Provided<platform::LoopbackNetwork*> network("réseau local");
  return network;
}
}  // namespace

void provide_loopback_network(platform::LoopbackNetwork& network) { handed_over().provide(&network); }

// Answers {port, nonce}: the web side puts the nonce in the callback it
// gives the account hub, and the listener accepts only tokens that come
// back with it.
Result<shell::Json> start_hub_listener(shell::App& app) {
  auto network = handed_over().get();
  if (!network) return make_error(network.error());
  auto started = start_listener(app, **network);
  if (!started) return make_error(started.error());
  return shell::Json{{"port", started->port}, {"nonce", started->nonce}};
}

}  // namespace tolvek::hub_auth
