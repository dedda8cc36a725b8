#pragma once
// The command bridge's permission table and the matching of window names.

#include <span>
#include <string_view>
#include <vector>

#include "config/context.h"

namespace tolvek::config {

// Every shell command the pages may call, each allowed for the three windows.
std::vector<PermissionEntry> permission_table();

// A window-name pattern: a label, where "*" stands for any run of characters
// and "?" for one. Fails on a pattern that cannot name any window.
Status check_window_pattern(std::string_view pattern);
bool window_pattern_matches(std::string_view pattern, std::string_view label);

// The entry of "plugin:<module>|<command>", or nullptr.
const PermissionEntry* find_permission(std::span<const PermissionEntry> table,
                                       std::string_view bridge_name);

}  // namespace tolvek::config
