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

namespace tolvek {

inline constexpr std::size_t kHeapBlockThreshold = 128 * 1024;

// Adds the fixed threshold to the environment's GLIBC_TUNABLES, unless the
// user's value sets a threshold of its own; answers the user's value as it
// was (absent when unset), for the programs opened for the user. Call
// before any thread starts: it changes the environment.
std::optional<std::string> fix_heap_threshold_for_child_processes();

}  // namespace tolvek
