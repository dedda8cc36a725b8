// The host against the bridge contract that the pages are typed from
// (web/src/shared/shell/bridge-contract.json): every command of the joined
// tables, every error code of a module's errors.h and every event the host
// sends is declared there, and the contract declares nothing the host lacks.
// The host's side is read from what it runs (the joined tables) and from its
// sources (errors headers, event names), wherever their files sit.

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge_contract.h"
#include "commands/dispatcher.h"
#include "shell/events.h"

namespace tolvek::commands {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What `text` holds that the contract lacks, and the reverse, for a message.
std::string difference(const std::set<std::string>& host, const std::set<std::string>& declared) {
  std::string out;
  for (const auto& name : host)
    if (!declared.contains(name)) out += "\n  the host has `" + name + "`, the contract does not declare it";
  for (const auto& name : declared)
    if (!host.contains(name)) out += "\n  the contract declares `" + name + "`, the host has none";
  return out;
}

bool is_source(const fs::path& path) { return path.extension() == ".cpp" || path.extension() == ".h"; }

TEST(BridgeContract, DeclaresExactlyTheCommandsOfTheJoinedTables) {
  std::set<std::string> host;
  for (std::string_view name : command_names()) host.emplace(name);
  const auto declared = declared_command_names();
  EXPECT_EQ(host, declared) << difference(host, declared);
}

// Each module's errors.h: its codes, as `inline constexpr std::string_view kName = "CODE";`.
std::map<std::string, std::string> host_error_codes() {
  static const std::regex kCode(R"re(constexpr\s+std::string_view\s+k\w+\s*=\s*"([A-Z0-9_]+)")re");
  std::map<std::string, std::string> codes;
  for (const auto& entry : fs::recursive_directory_iterator(TOLVEK_NATIVE_SOURCES)) {
    if (entry.path().filename() != "errors.h") continue;
    const std::string text = read_file(entry.path());
    const std::string module = entry.path().parent_path().filename().string();
    for (std::sregex_iterator it(text.begin(), text.end(), kCode), end; it != end; ++it) codes[(*it)[1]] = module;
  }
  return codes;
}

TEST(BridgeContract, DeclaresExactlyTheErrorCodesOfTheModules) {
  const auto host = host_error_codes();
  ASSERT_FALSE(host.empty()) << "no errors.h found under " << TOLVEK_NATIVE_SOURCES;
  std::set<std::string> host_names;
  for (const auto& [code, module] : host) host_names.insert(code);
  const auto& errors = bridge_contract().at("errors");
  const auto declared = keys_of(errors);
  EXPECT_EQ(host_names, declared) << difference(host_names, declared);
  for (const auto& [code, module] : host) {
    if (!errors.contains(code)) continue;
    EXPECT_EQ(errors.at(code).at("module").get<std::string>(), module) << code;
    EXPECT_FALSE(errors.at(code).at("text").get<std::string>().empty()) << code << " has no text for the user";
  }
}

// The events the host sends by a fixed name: `k…Event = "name"` constants
// and `emit("name", …)` calls, anywhere in the host's sources.
std::set<std::string> host_event_names() {
  static const std::regex kConstant(R"re(constexpr\s+std::string_view\s+k\w*Event\s*=\s*"([^"]+)")re");
  static const std::regex kLiteral(R"re(\bemit\(\s*"([^"]+)")re");
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(TOLVEK_NATIVE_SOURCES)) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    const std::string text = read_file(entry.path());
    for (const auto* pattern : {&kConstant, &kLiteral})
      for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

TEST(BridgeContract, DeclaresExactlyTheEventsTheHostSends) {
  const auto host = host_event_names();
  const auto declared = keys_of(bridge_contract().at("events"));
  EXPECT_EQ(host, declared) << difference(host, declared);
  // A page may never send one of them in the host's name.
  for (const auto& name : declared) EXPECT_TRUE(shell::is_host_event(name)) << name;
}

}  // namespace
}  // namespace tolvek::commands
