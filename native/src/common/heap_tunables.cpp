#include "common/heap_tunables.h"

namespace tolvek {
namespace {

constexpr std::string_view kName = "glibc.malloc.mmap_threshold";

std::string fixed_threshold() { return std::string(kName) + "=" + std::to_string(kHeapBlockThreshold); }

bool sets_threshold(std::string_view tunables) {
  size_t start = 0;
  while (start <= tunables.size()) {
    size_t end = tunables.find(':', start);
    if (end == std::string_view::npos) end = tunables.size();
    const std::string_view entry = tunables.substr(start, end - start);
    if (entry.substr(0, entry.find('=')) == kName) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string with_fixed_heap_threshold(std::optional<std::string_view> current) {
  if (!current || current->empty()) return fixed_threshold();
  if (sets_threshold(*current)) return std::string(*current);
  return std::string(*current) + ":" + fixed_threshold();
}

std::optional<std::string> without_fixed_heap_threshold(std::string_view current) {
  const std::string fixed = fixed_threshold();
  if (current == fixed) return std::nullopt;
  const std::string suffix = ":" + fixed;
  if (current.ends_with(suffix)) return std::string(current.substr(0, current.size() - suffix.size()));
  return std::string(current);
}

}  // namespace tolvek
