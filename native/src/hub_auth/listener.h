#pragma once
// The login listener: one per login flow, on the first free port of
// 5170-5179, serving the browser's callback until it carries the tokens of
// this flow's nonce.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/loopback.h"
#include "shell/app.h"

namespace tolvek::hub_auth {

inline constexpr std::string_view kLogTarget = "velkaro_tolvek_lib::hub_auth";
inline constexpr std::string_view kTokensEvent = "hub-auth-tokens";
inline constexpr std::string_view kNoFreePortError = "Aucun port libre dans la plage 5170-5179";
inline constexpr std::string_view kThreadError = "Impossible de démarrer l'écoute de la connexion";
inline constexpr std::string_view kRandomError = "Impossible de générer le code de connexion";

// 128 bits, written as 32 hexadecimal digits.
inline constexpr size_t kNonceBytes = 16;

struct ListenerLimits {
  // A client that connects and sends nothing, or sends its request line
  // slowly, holds the listener no longer.
  std::chrono::milliseconds receive_timeout{3000};
  // A login that was never finished does not keep its port for the rest of
  // the program's life.
  std::chrono::milliseconds lifetime{std::chrono::minutes(5)};
};

enum class ListenerEnd { TokensReceived, Expired, AcceptFailed, Closed };

// Serves connections one at a time until one carries the tokens: answers
// the success page, then emits the tokens to every window and brings "main"
// to the front on the main thread. Every other request gets the failure
// page and the listener goes on, until its lifetime ends. Closes the
// listener when it ends.
ListenerEnd serve_hub_listener(shell::App& app, platform::LoopbackListener& listener, std::string_view nonce,
                               const ListenerLimits& limits);

// Receives into `buffer` until the request line has ended (its "\n" came)
// or the peer has finished sending, all within `timeout`: the bytes
// received. Fails when the time runs out first, when the buffer fills
// without a line end, or when the socket fails.
Result<std::string_view> receive_request_line(platform::LoopbackConnection& connection, std::span<char> buffer,
                                              std::chrono::milliseconds timeout);

// Runs `work` on a new thread that nobody joins; fails when no thread can
// be started.
using Spawn = std::function<Status(std::function<void()> work)>;
Status spawn_detached(std::function<void()> work);

struct StartedListener {
  uint16_t port;
  std::string nonce;
  std::shared_future<ListenerEnd> finished;
};

// Closes the listener of the previous call, binds the first free port,
// draws the nonce and starts the thread.
Result<StartedListener> start_listener(shell::App& app, platform::LoopbackNetwork& network,
                                       const ListenerLimits& limits = {}, const Spawn& spawn = spawn_detached);

// Closes the current listener, if any; its thread ends without tokens.
void close_current_listener();

}  // namespace tolvek::hub_auth
