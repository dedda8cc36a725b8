#pragma once
// An in-memory Secret Service for unit tests: items keyed by schema and
// attributes, a switch that makes the service unreachable, another that makes
// it refuse, and a count of the calls that reached it.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/secret_service.h"

namespace tolvek::fake {

class FakeSecretService : public platform::SecretService {
 public:
  struct StoredItem {
    std::string label;
    std::string secret;
  };
  using Key = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

  static Key key_of(const platform::SecretItemSpec& item) { return {item.schema, item.attributes}; }

  platform::SecretLookup lookup(const platform::SecretItemSpec& item) override {
    if (auto refused = answer()) return {*refused, std::nullopt};
    auto found = items.find(key_of(item));
    if (found == items.end()) return {};
    return {{}, found->second.secret};
  }

  platform::SecretOutcome store(const platform::SecretItemSpec& item, std::string_view secret) override {
    if (auto refused = answer()) return *refused;
    items[key_of(item)] = StoredItem{item.label, std::string(secret)};
    return {};
  }

  platform::SecretOutcome remove(const platform::SecretItemSpec& item) override {
    if (auto refused = answer()) return *refused;
    items.erase(key_of(item));
    return {};
  }

  std::map<Key, StoredItem> items;
  bool reachable = true;
  bool refusing = false;
  int calls = 0;  // calls made while reachable or not

 private:
  std::optional<platform::SecretOutcome> answer() {
    ++calls;
    if (!reachable) return platform::SecretOutcome{platform::SecretCall::unavailable, "no service on the bus"};
    if (refusing) return platform::SecretOutcome{platform::SecretCall::failed, "refused by the service"};
    return std::nullopt;
  }
};

}  // namespace tolvek::fake
