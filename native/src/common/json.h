#pragma once
#include <nlohmann/json.hpp>

namespace tolvek {
// Ordered: the key order of answers and payloads is part of the contract.
using Json = nlohmann::ordered_json;
}  // namespace tolvek
