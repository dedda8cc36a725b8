#include "common/heap_tunables.h"

#include <gtest/gtest.h>

namespace tolvek {
namespace {

const std::string kFixed = "glibc.malloc.mmap_threshold=131072";

// What the user started the host with, what the web processes get, and what
// a program opened for the user gets back.
TEST(HeapTunables, TheFixedThresholdJoinsWhatTheUserSetAndLeavesAgainForTheirPrograms) {
  struct Case {
    std::optional<std::string_view> user;
    std::string web_processes;
  };
  const Case cases[] = {
      {std::nullopt, kFixed},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + kFixed},
      // A threshold of the user's own stays theirs.
      {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536",
       "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536"},
      {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
      // A name that only begins like it is another tunable.
      {"glibc.malloc.mmap_threshold_x=1", "glibc.malloc.mmap_threshold_x=1:" + kFixed},
  };
  for (const auto& c : cases) {
    const std::string what(c.user.value_or("(unset)"));
    const std::string web = with_fixed_heap_threshold(c.user);
    EXPECT_EQ(web, c.web_processes) << what;
    const auto back = without_fixed_heap_threshold(web);
    ASSERT_EQ(back.has_value(), c.user.has_value()) << what;
    if (back) {
      EXPECT_EQ(*back, *c.user) << what;
    }
  }
  EXPECT_EQ(with_fixed_heap_threshold(""), kFixed);
}

}  // namespace
}  // namespace tolvek
