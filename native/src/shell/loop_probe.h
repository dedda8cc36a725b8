#pragma once
// What the main-loop probe (TOLVEK_MAIN_LOOP_PROBE=1) says of a gap between
// two turns of the loop: how long it lasted and, from the kernel's account
// of the main thread, how much of it the thread spent running and how much
// ready to run but waiting for a processor. The rest it was blocked (a
// system call, a lock, a round trip to another process). On a loaded machine
// the wait for a processor is the machine's share of a stall, the rest the
// application's.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvek::shell {

// The main thread's running and waiting times so far, in microseconds.
struct ThreadTimes {
  int64_t running_us = 0;
  int64_t waiting_for_cpu_us = 0;
};

// A line of /proc/<pid>/task/<tid>/schedstat: "<running ns> <waiting ns>
// <timeslices>". nullopt for anything else.
std::optional<ThreadTimes> parse_schedstat(std::string_view line);

struct LoopGap {
  int64_t ms = 0;
  // nullopt when the thread's times could not be read at either end.
  std::optional<int64_t> running_ms;
  std::optional<int64_t> waiting_for_cpu_ms;
};

// The gap between two turns `began_us` and `ended_us` (monotonic clock),
// with the thread's times read at each.
LoopGap loop_gap(int64_t began_us, int64_t ended_us, const std::optional<ThreadTimes>& at_begin,
                 const std::optional<ThreadTimes>& at_end);

}  // namespace tolvek::shell
