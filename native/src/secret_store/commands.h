#pragma once
// The web side's token commands over a TokenStore. The commands' answers are
// the only place a token leaves the native side.

#include <string>

#include "common/result.h"
#include "secret_store/token_store.h"
#include "shell/app.h"

namespace tolvek::secret_store {

// {access_token, refresh_token}, or null when no pair is held.
Result<shell::Json> auth_tokens_load(TokenStore& store);
// null once the pair is held (and written to the keyring when it answers).
Result<shell::Json> auth_tokens_store(TokenStore& store, std::string access_token, std::string refresh_token);
// null once both the keyring item and the memory copy are gone.
Result<shell::Json> auth_tokens_clear(TokenStore& store);

}  // namespace tolvek::secret_store
