#pragma once
// The bridge contract the pages are typed from
// (web/src/shared/shell/bridge-contract.json), as the host's tests read it.

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvek::commands {

inline const nlohmann::json& bridge_contract() {
  static const nlohmann::json parsed = [] {
    std::ifstream in(TOLVEK_BRIDGE_CONTRACT);
    std::ostringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
  }();
  return parsed;
}

inline std::set<std::string> keys_of(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// The names of the commands the pages may call.
inline std::set<std::string> declared_command_names() { return keys_of(bridge_contract().at("commands")); }

}  // namespace tolvek::commands
