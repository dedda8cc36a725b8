#pragma once
// The C library's heap keeps a freed block of more than 128 KiB by raising
// its threshold for new blocks to that size, and then keeps up to twice that
// free at the top of the heap: the start-up of the pages left megabytes held
// by the web process so. A fixed threshold gives large blocks back as they
// are freed. The host fixes it for itself and, through GLIBC_TUNABLES, for
// the web processes, which inherit its environment; a program opened for the
// user gets the user's own value back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvek {

inline constexpr std::size_t kHeapBlockThreshold = 128 * 1024;

// `current` (the environment's GLIBC_TUNABLES, absent when unset) with the
// fixed threshold added, unless it sets a threshold of its own.
std::string with_fixed_heap_threshold(std::optional<std::string_view> current);

// The value the user had before with_fixed_heap_threshold: `current` without
// the threshold it added; absent when the variable was unset.
std::optional<std::string> without_fixed_heap_threshold(std::string_view current);

}  // namespace tolvek
