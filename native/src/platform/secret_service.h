#pragma once
// The user's Secret Service: one item, found by its schema and attributes,
// whose secret is read, replaced or removed. linux/libsecret_store.cpp
// implements it in the default collection of the session's Secret Service;
// fake/fake_secret_service.h keeps items in memory for tests.
//
// Every call waits for its answer, bounded by a time-out, and never shows a
// prompt: a collection that would need the user to unlock it counts as
// unavailable. Not thread-safe: callers serialize their calls.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvek::platform {

struct SecretItemSpec {
  std::string schema;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string label;  // what the user sees in the keyring manager
};

enum class SecretCall {
  done,
  // No service answered in time (no session bus, no keyring daemon), or the
  // collection is locked and only a prompt could open it.
  unavailable,
  // The service answered but refused.
  failed,
};

struct SecretOutcome {
  SecretCall call = SecretCall::done;
  std::string detail;  // why, for the log; never carries a secret
};

struct SecretLookup {
  SecretOutcome outcome;
  // When done: the item's secret as stored, or nullopt when there is no item.
  std::optional<std::string> secret;
};

class SecretService {
 public:
  virtual ~SecretService() = default;
  virtual SecretLookup lookup(const SecretItemSpec& item) = 0;
  // Creates the item or replaces its secret.
  virtual SecretOutcome store(const SecretItemSpec& item, std::string_view secret) = 0;
  // Removes every item that matches; done when there was none.
  virtual SecretOutcome remove(const SecretItemSpec& item) = 0;
};

}  // namespace tolvek::platform
