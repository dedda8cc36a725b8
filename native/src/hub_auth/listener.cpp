#include "hub_auth/listener.h"

#include <sodium.h>

#include <array>
#include <memory>
#include <system_error>
#include <thread>

#include "common/locked.h"
#include "common/log.h"
#include "hub_auth/request.h"

namespace tolvek::hub_auth {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The listener of the latest call. A new login flow supersedes the previous
// one: its tab can no longer deliver tokens, and its port is free again.
Locked<std::shared_ptr<platform::LoopbackListener>>& current_listener() {
  static Locked<std::shared_ptr<platform::LoopbackListener>> current;
  return current;
}

void bring_main_to_front(shell::App& app) {
  shell::Window* main = app.window("main");
  if (!main) return;
  (void)main->show();
  (void)main->set_focus();
}

void deliver(shell::App& app, const HubTokens& tokens) {
  shell::Json payload = {{"access_token", tokens.access_token}, {"refresh_token", tokens.refresh_token}};
  if (auto emitted = app.emit(kTokensEvent, payload); !emitted)
    LOG_WARN(kLogTarget, "hub-auth-tokens non émis", {"error", emitted.error()});
  if (auto queued = app.run_on_main_thread([&app] { bring_main_to_front(app); }); !queued)
    LOG_WARN(kLogTarget, "fenêtre main non affichée", {"error", queued.error()});
}

std::string_view end_name(ListenerEnd end) {
  switch (end) {
    case ListenerEnd::TokensReceived:
      return "tokens-received";
    case ListenerEnd::Expired: return "expired";
    case ListenerEnd::AcceptFailed: return "accept-failed";
    case ListenerEnd::Closed: return "closed";
  }
  return "unknown";
}

Result<std::string> draw_nonce() {
  if (sodium_init() < 0) return make_error(std::string(kRandomError));
  std::array<unsigned char, kNonceBytes> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, kNonceBytes * 2 + 1> hex;
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(hex.data(), kNonceBytes * 2);
}

}  // namespace

ListenerEnd serve_hub_listener(shell::App& app, platform::LoopbackListener& listener, std::string_view nonce,
                               const ListenerLimits& limits) {
  const auto deadline = Clock::now() + limits.lifetime;
  ListenerEnd end = ListenerEnd::Expired;
  std::string buffer(kRequestBufferSize, '\0');
  // Refused requests never end the listener: a page or a program that knocks
  // on the port must not take the browser's callback away. Only the tokens,
  // the lifetime or a close do.
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    auto accepted = listener.accept(std::max(left, milliseconds(0)));
    if (!accepted) {
      end = listener.closed() ? ListenerEnd::Closed : ListenerEnd::AcceptFailed;
      if (end == ListenerEnd::AcceptFailed) LOG_WARN(kLogTarget, "accept a échoué", {"error", accepted.error()});
      break;
    }
    if (!*accepted) {
      end = ListenerEnd::Expired;
      break;
    }
    std::unique_ptr<platform::LoopbackConnection> connection = std::move(*accepted);

    std::fill(buffer.begin(), buffer.end(), '\0');
    // Anything but a whole request line is an empty request: it gets the
    // failure page.
    auto received = receive_request_line(*connection, buffer, limits.receive_timeout);
    const auto parsed = parse_hub_request(received ? *received : std::string_view(), nonce);

    if (const auto* tokens = std::get_if<HubTokens>(&parsed)) {
      // The page goes out first: the browser shows "Connexion réussie" even
      // when the application's window is gone.
      (void)connection->send_all(http_answer(true));
      connection.reset();
      deliver(app, *tokens);
      end = ListenerEnd::TokensReceived;
      break;
    }
    LOG_DEBUG(kLogTarget, "requête refusée", {"reason", std::string(refusal_name(std::get<Refusal>(parsed)))},
              {"receive", received ? std::string("ok") : received.error()});
    (void)connection->send_all(http_answer(false));
  }
  listener.close();
  LOG_INFO(kLogTarget, "écoute de connexion terminée", {"reason", std::string(end_name(end))});
  return end;
}

Result<std::string_view> receive_request_line(platform::LoopbackConnection& connection, std::span<char> buffer,
                                              milliseconds timeout) {
  // One time-out for the whole line, however many pieces it comes in: a
  // client that trickles bytes holds the listener no longer than a silent one.
  const auto deadline = Clock::now() + timeout;
  size_t filled = 0;
  while (filled < buffer.size()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds(0)) return make_error("ligne de requête incomplète à la fin du délai");
    auto received = connection.receive_once(buffer.subspan(filled), left);
    if (!received) return make_error(received.error());
    const std::string_view piece(buffer.data() + filled, *received);
    filled += *received;
    // The peer has sent all it will: what came is the request.
    if (*received == 0 || piece.find('\n') != std::string_view::npos) return std::string_view(buffer.data(), filled);
  }
  // Cut anywhere, a line this long would hand on a token without its end.
  return make_error("ligne de requête trop longue");
}

Status spawn_detached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return {};
  } catch (const std::system_error& error) {
    return make_error(error.what());
  }
}

Result<StartedListener> start_listener(shell::App& app, platform::LoopbackNetwork& network,
                                       const ListenerLimits& limits, const Spawn& spawn) {
  return current_listener().with([&](std::shared_ptr<platform::LoopbackListener>& current) -> Result<StartedListener> {
    if (current) {
      current->close();
      current.reset();
    }
    std::shared_ptr<platform::LoopbackListener> listener;
    for (uint16_t port = kLoopbackPortMin; port <= kLoopbackPortMax && !listener; ++port) {
      if (auto bound = network.listen(port)) listener = std::move(*bound);
    }
    if (!listener) return make_error(std::string(kNoFreePortError));
    auto port = listener->local_port();
    if (!port) {
      listener->close();
      return make_error(port.error());
    }
    auto nonce = draw_nonce();
    if (!nonce) {
      listener->close();
      return make_error(nonce.error());
    }

    auto done = std::make_shared<std::promise<ListenerEnd>>();
    std::shared_future<ListenerEnd> finished = done->get_future().share();
    auto started = spawn([&app, listener, nonce = *nonce, limits, done] {
      ListenerEnd end = ListenerEnd::AcceptFailed;
      try {
        end = serve_hub_listener(app, *listener, nonce, limits);
      } catch (const std::exception& error) {
        // Nothing of a failed login may take the whole program down.
        listener->close();
        LOG_ERROR(kLogTarget, "écoute de connexion interrompue", {"error", error.what()});
      }
      done->set_value(end);
    });
    if (!started) {
      listener->close();
      LOG_ERROR(kLogTarget, "thread d'écoute non démarré", {"error", started.error()});
      return make_error(std::string(kThreadError));
    }
    current = listener;
    LOG_INFO(kLogTarget, "écoute de connexion démarrée", {"port", std::to_string(*port)});
    return StartedListener{*port, *nonce, std::move(finished)};
  });
}

void close_current_listener() {
  current_listener().with([](std::shared_ptr<platform::LoopbackListener>& current) {
    if (current) current->close();
    current.reset();
  });
}

}  // namespace tolvek::hub_auth
