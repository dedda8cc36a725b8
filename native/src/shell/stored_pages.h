#pragma once
// The whole memory pages inside a run of bytes: what can be given back to
// the system without touching a byte outside the run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvek::shell {

struct PageSpan {
  std::uintptr_t start = 0;  // a multiple of the page size
  std::size_t length = 0;    // a multiple of the page size, never 0
};

// The pages wholly inside `bytes` (its first page rounded up, its end
// rounded down), or nothing when no whole page fits. `page_size` is a power
// of two.
std::optional<PageSpan> whole_pages_in(std::string_view bytes, std::size_t page_size);

}  // namespace tolvek::shell
