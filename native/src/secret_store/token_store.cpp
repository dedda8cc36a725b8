/*
 * Keeps the token pair in memory and mirrors it to the system keyring when that answers. `memory_`
 * is what callers get, `known_` says that it no longer needs reading from the keyring, and
 * `pending_` that the keyring still lacks the latest change. Each keyring outcome goes through
 * note, which starts or ends the waiting period that may_ask_service consults. A change made
 * during an outage is written by a later load or replaced by a newer change.
 */
#include "secret_store/token_store.h"

#include "common/log.h"

namespace tolvek::secret_store {
namespace {

using Json = nlohmann::ordered_json;
using platform::SecretCall;

constexpr std::string_view kLogTarget = "velkaro_tolvek_lib::secret_store";

}  // namespace

const platform::SecretItemSpec& token_item() {
  static const platform::SecretItemSpec item{
      .schema = "com.velkaro.tolvek.Tokens",
      .attributes = {{"account", "default"}},
      .label = "Velkaro Tolvek",
  };
  return item;
}

// These keys are also the ones decode_tokens looks for, so renaming one makes pairs already in the
// keyring unreadable.
Json tokens_record(const Tokens& tokens) {
  return Json{{"access_token", tokens.access_token}, {"refresh_token", tokens.refresh_token}};
}

std::string encode_tokens(const Tokens& tokens) {
  // Tokens come from JSON and are valid UTF-8; replacing keeps a broken one
  // from throwing out of the module.
  return tokens_record(tokens).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Tokens> decode_tokens(std::string_view secret) {
  const Json record = Json::parse(secret, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return std::nullopt;
  const auto access = record.find("access_token");
  const auto refresh = record.find("refresh_token");
  if (access == record.end() || refresh == record.end() || !access->is_string() || !refresh->is_string())
    return std::nullopt;
  return Tokens{access->get<std::string>(), refresh->get<std::string>()};
}

TokenStore::TokenStore(platform::SecretService& service, Clock clock) : service_(service), clock_(std::move(clock)) {}

// True when no outage is recorded or kRetryUnavailableAfter has passed since the last unanswered
// call. It reads shared state, so the caller holds `mutex_`.
bool TokenStore::may_ask_service() const {
  return !unavailable_since_ || clock_() - *unavailable_since_ >= kRetryUnavailableAfter;
}

void TokenStore::note(const platform::SecretOutcome& outcome) {
  if (outcome.call == SecretCall::unavailable) {
    // Only the first failure of an outage is logged, but each one restarts the wait below.
    if (!unavailable_since_)
      LOG_WARN(kLogTarget,
               "trousseau du système indisponible : les jetons de connexion restent en mémoire et ne survivront pas "
               "à un redémarrage",
               {"raison", outcome.detail});
    unavailable_since_ = clock_();
    return;
  }
  // A failed call still proves that the service answers, so it ends the outage too.
  if (unavailable_since_) {
    LOG_INFO(kLogTarget, "trousseau du système de nouveau joignable");
    unavailable_since_.reset();
  }
  if (outcome.call == SecretCall::failed)
    LOG_WARN(kLogTarget, "trousseau du système en échec", {"raison", outcome.detail});
}

platform::SecretOutcome TokenStore::write_through() {
  // An empty `memory_` means the pair was cleared, so the keyring item is removed. Unless the call
  // is done, `pending_` stays set and a later load tries again.
  const platform::SecretOutcome outcome =
      memory_ ? service_.store(token_item(), encode_tokens(*memory_)) : service_.remove(token_item());
  note(outcome);
  if (outcome.call == SecretCall::done) pending_ = false;
  return outcome;
}

Result<std::optional<Tokens>> TokenStore::load() {
  std::lock_guard lock(mutex_);
  // The waiting change goes out before anything else, and its outcome does not affect the answer:
  // `known_` is already set whenever `pending_` is, so `memory_` is returned next.
  if (pending_ && may_ask_service()) (void)write_through();
  if (known_ || !may_ask_service()) return memory_;

  const platform::SecretLookup found = service_.lookup(token_item());
  note(found.outcome);
  switch (found.outcome.call) {
    case SecretCall::unavailable:
      return memory_;
    case SecretCall::failed:
      // `known_` stays false here, as it does when the service is unavailable, so a later load
      // asks again.
      return make_error("Impossible de lire les jetons de connexion dans le trousseau du système");
    case SecretCall::done:
      break;
  }
  // Set even when no item was found or it cannot be decoded: both count as holding no pair, and
  // the keyring is not read again.
  known_ = true;
  if (found.secret) {
    memory_ = decode_tokens(*found.secret);
    if (!memory_) LOG_WARN(kLogTarget, "jetons de connexion du trousseau illisibles : ignorés");
  }
  return memory_;
}

Status TokenStore::store(Tokens tokens) {
  return replace(std::move(tokens), "Impossible d'enregistrer les jetons de connexion dans le trousseau du système");
}

Status TokenStore::clear() {
  return replace(std::nullopt, "Impossible d'effacer les jetons de connexion du trousseau du système");
}

Status TokenStore::replace(std::optional<Tokens> tokens, std::string_view refused_text) {
  std::lock_guard lock(mutex_);
  // Memory changes before the keyring is tried, so the new value stays in force even when this
  // returns an error.
  memory_ = std::move(tokens);
  known_ = true;
  pending_ = true;
  // Memory only for now: the change is written once the service answers again.
  if (!may_ask_service()) return {};
  if (write_through().call == SecretCall::failed) return make_error(std::string(refused_text));
  return {};
}

bool TokenStore::memory_only() const {
  std::lock_guard lock(mutex_);
  // Stays true after the waiting period has run out, until a call to the service is answered.
  return unavailable_since_.has_value();
}

}  // namespace tolvek::secret_store
