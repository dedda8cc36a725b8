/*
 * Turns readings of a thread's scheduler line into the split of a loop gap. Parsing takes the
 * numbers off the front of one shared view, so the order of the reads is the order of the fields;
 * the gap is then the difference between two such readings.
 */
#include "shell/loop_probe.h"

#include <charconv>

namespace tolvek::shell {
namespace {

// The next run of digits after spaces; nullopt when there is none.
std::optional<int64_t> next_number(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc{} || end == rest.data()) return std::nullopt;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  // A number must end at a space, a newline or the end of the text, so "12x" is refused instead of
  // read as 12.
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\n') return std::nullopt;
  return static_cast<int64_t>(value);
}

}  // namespace

std::optional<ThreadTimes> parse_schedstat(std::string_view line) {
  auto running_ns = next_number(line);
  auto waiting_ns = next_number(line);
  auto timeslices = next_number(line);
  if (!running_ns || !waiting_ns || !timeslices) return std::nullopt;
  return ThreadTimes{*running_ns / 1000, *waiting_ns / 1000};
}

LoopGap loop_gap(int64_t began_us, int64_t ended_us, const std::optional<ThreadTimes>& at_begin,
                 const std::optional<ThreadTimes>& at_end) {
  LoopGap gap{(ended_us - began_us) / 1000, std::nullopt, std::nullopt};
  if (at_begin && at_end) {
    // Subtracting before dividing keeps the precision: 1900 to 3100 us gives 1 ms, where dividing
    // first would give 2.
    gap.running_ms = (at_end->running_us - at_begin->running_us) / 1000;
    gap.waiting_for_cpu_ms = (at_end->waiting_for_cpu_us - at_begin->waiting_for_cpu_us) / 1000;
  }
  return gap;
}

}  // namespace tolvek::shell
