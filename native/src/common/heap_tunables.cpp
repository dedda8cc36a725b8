/*
 * Adds a malloc threshold to GLIBC_TUNABLES for child processes to inherit, unless the user's
 * value already sets one. Answers the value found before the change, nullopt when the variable was
 * unset.
 */
#include "common/heap_tunables.h"

#include <cstdlib>
#include <string_view>

namespace tolvek {
namespace {

constexpr std::string_view kVariable = "GLIBC_TUNABLES";
constexpr std::string_view kName = "glibc.malloc.mmap_threshold";

bool sets_threshold(std::string_view tunables) {
  size_t start = 0;
  while (start <= tunables.size()) {
    size_t end = tunables.find(':', start);
    if (end == std::string_view::npos) end = tunables.size();
    const std::string_view entry = tunables.substr(start, end - start);
    // Whole names are compared, so a longer name with the same beginning does not match.
    if (entry.substr(0, entry.find('=')) == kName) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> fix_heap_threshold_for_child_processes() {
  const char* current = std::getenv(kVariable.data());
  std::optional<std::string> user;
  if (current != nullptr) user = current;
  if (user && sets_threshold(*user)) return user;
  std::string fixed = std::string(kName) + "=" + std::to_string(kHeapBlockThreshold);
  // The user's entries stay in front: a=1 becomes a=1:glibc.malloc.mmap_threshold=N.
  if (user && !user->empty()) fixed = *user + ":" + fixed;
  setenv(kVariable.data(), fixed.c_str(), 1);
  return user;
}

}  // namespace tolvek
