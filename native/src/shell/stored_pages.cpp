/*
 * Finds the page-aligned part of a byte run by address arithmetic alone, without reading the
 * bytes.
 */
#include "shell/stored_pages.h"

namespace tolvek::shell {

std::optional<PageSpan> whole_pages_in(std::string_view bytes, std::size_t page_size) {
  if (bytes.empty() || page_size == 0) return std::nullopt;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t end = begin + bytes.size();
  const std::uintptr_t mask = ~(std::uintptr_t{page_size} - 1);
  // With 4096-byte pages, addresses 5000 to 13000 give first 8192 and last 12288, one page.
  const std::uintptr_t first = (begin + page_size - 1) & mask;
  const std::uintptr_t last = end & mask;
  if (last <= first) return std::nullopt;
  return PageSpan{first, static_cast<std::size_t>(last - first)};
}

}  // namespace tolvek::shell
