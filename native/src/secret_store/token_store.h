#pragma once
// The signed-in account's access and refresh tokens, kept for the web side in
// the user's Secret Service so that a restart keeps the session, and never in
// a clear file, a log line or an error text.
//
// The pair lives in one item whose secret is the JSON object
// {"access_token", "refresh_token"}. It is read from the service on first
// use; from then on this process's memory copy is the truth and every store
// or clear is written through at once. When no service answers, the tokens
// live in memory only (one WARN line says so) and the service is asked again
// at most once a minute, so a missing keyring never slows the commands down;
// what changed meanwhile is written as soon as it answers again.
//
// Thread-safe: every method may be called from any thread; calls are
// serialized, a call to the service included.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/secret_service.h"

namespace tolvek::secret_store {

struct Tokens {
  std::string access_token;
  std::string refresh_token;
  bool operator==(const Tokens&) const = default;
};

// The item that holds the pair in the default collection.
const platform::SecretItemSpec& token_item();

// {"access_token", "refresh_token"}: the stored secret's form and the load
// command's answer.
nlohmann::ordered_json tokens_record(const Tokens& tokens);
// The JSON text of the pair, as stored in the item.
std::string encode_tokens(const Tokens& tokens);
// nullopt when the text is not the JSON object of two string tokens.
std::optional<Tokens> decode_tokens(std::string_view secret);

inline constexpr std::chrono::seconds kRetryUnavailableAfter{60};

class TokenStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TokenStore(platform::SecretService& service, Clock clock = std::chrono::steady_clock::now);

  // The pair, or nullopt when none is held. A stored secret that cannot be
  // read back counts as none.
  Result<std::optional<Tokens>> load();
  Status store(Tokens tokens);
  Status clear();

  // True while the tokens live in memory only.
  bool memory_only() const;

 private:
  Status replace(std::optional<Tokens> tokens, std::string_view refused_text);
  bool may_ask_service() const;
  // Applies the service's verdict on reachability, logging the transitions.
  void note(const platform::SecretOutcome& outcome);
  // Writes the memory copy (or its absence) to the service.
  platform::SecretOutcome write_through();

  platform::SecretService& service_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::optional<Tokens> memory_;
  bool known_ = false;    // memory_ is the truth: read from the service, stored or cleared
  bool pending_ = false;  // the service does not hold what memory_ says yet
  std::optional<std::chrono::steady_clock::time_point> unavailable_since_;
};

}  // namespace tolvek::secret_store
