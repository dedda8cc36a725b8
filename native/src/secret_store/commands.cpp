/*
 * Translates TokenStore results into the JSON answers of the token commands: errors pass through
 * with their text, and success becomes either null or the token record.
 */
#include "secret_store/commands.h"

namespace tolvek::secret_store {
namespace {

Result<shell::Json> null_or_error(const Status& status) {
  if (!status) return make_error(status.error());
  return shell::Json(nullptr);
}

}  // namespace

Result<shell::Json> auth_tokens_load(TokenStore& store) {
  auto tokens = store.load();
  if (!tokens) return make_error(tokens.error());
  // An empty optional is a successful load without a pair, which the page must be able to tell
  // from the error above.
  if (!*tokens) return shell::Json(nullptr);
  return tokens_record(**tokens);
}

Result<shell::Json> auth_tokens_store(TokenStore& store, std::string access_token, std::string refresh_token) {
  return null_or_error(store.store(Tokens{std::move(access_token), std::move(refresh_token)}));
}

Result<shell::Json> auth_tokens_clear(TokenStore& store) { return null_or_error(store.clear()); }

}  // namespace tolvek::secret_store
