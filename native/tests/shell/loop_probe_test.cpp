/*
 * Tests the two steps that explain a stall of the loop: reading a thread's processor times from a
 * Linux schedstat line, then splitting the gap between two readings. Times that cannot be read
 * stay absent and are not replaced by zero.
 */
#include "shell/loop_probe.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tolvek::shell {
namespace {

TEST(LoopProbe, ReadsTheThreadsRunningAndWaitingTimesOrNothing) {
  struct Case {
    std::string_view line;
    std::optional<ThreadTimes> times;
  };
  // The first two fields are nanoseconds and become whole microseconds, rounded down: 23130858
  // gives 23130. The newline is optional, but a missing third field, a negative number or a stray
  // letter voids the whole line.
  const Case cases[] = {
      {"23130858 17372843 12\n", ThreadTimes{23130, 17372}},
      {"23130858 17372843 12", ThreadTimes{23130, 17372}},
      {"0 0 0\n", ThreadTimes{0, 0}},
      {"", std::nullopt},
      {"23130858 17372843", std::nullopt},
      {"23130858 -5 12", std::nullopt},
      {"23130858x 17372843 12", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto times = parse_schedstat(c.line);
    ASSERT_EQ(times.has_value(), c.times.has_value()) << c.line;
    if (!times) continue;
    EXPECT_EQ(times->running_us, c.times->running_us) << c.line;
    EXPECT_EQ(times->waiting_for_cpu_us, c.times->waiting_for_cpu_us) << c.line;
  }
}

TEST(LoopProbe, SplitsAGapIntoRunningAndWaitingForAProcessor) {
  // 300 ms of gap: 20 ms running, 250 ms ready but not scheduled.
  const LoopGap gap = loop_gap(1'000'000, 1'300'000, ThreadTimes{5'000, 90'000}, ThreadTimes{25'000, 340'000});
  EXPECT_EQ(gap.ms, 300);
  EXPECT_EQ(gap.running_ms, 20);
  EXPECT_EQ(gap.waiting_for_cpu_ms, 250);

  // Times unread at one end: the gap alone, no split to mislead.
  const LoopGap unread = loop_gap(1'000'000, 1'300'000, std::nullopt, ThreadTimes{25'000, 340'000});
  EXPECT_EQ(unread.ms, 300);
  EXPECT_FALSE(unread.running_ms.has_value());
  EXPECT_FALSE(unread.waiting_for_cpu_ms.has_value());
}

}  // namespace
}  // namespace tolvek::shell
