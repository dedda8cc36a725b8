#include "common/heap_tunables.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvek {
namespace {

const std::string kFixed = "glibc.malloc.mmap_threshold=131072";

// What the user started the host with, what the web processes inherit, and
// what a program opened for the user gets back: the user's value as it was.
TEST(HeapTunables, TheFixedThresholdJoinsWhatTheUserSetAndTheirProgramsGetTheirOwnValue) {
  struct Case {
    std::optional<std::string> user;
    std::string web_processes;
  };
  const Case cases[] = {
      {std::nullopt, kFixed},
      {"", kFixed},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + kFixed},
      // A threshold of the user's own stays theirs, the host's own value too.
      {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536",
       "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536"},
      {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
      {kFixed, kFixed},
      {"glibc.malloc.arena_max=2:" + kFixed, "glibc.malloc.arena_max=2:" + kFixed},
      // A name that only begins like it is another tunable.
      {"glibc.malloc.mmap_threshold_x=1", "glibc.malloc.mmap_threshold_x=1:" + kFixed},
  };
  const char* before = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  for (const auto& c : cases) {
    const std::string what(c.user.value_or("(unset)"));
    if (c.user) setenv("GLIBC_TUNABLES", c.user->c_str(), 1);
    else unsetenv("GLIBC_TUNABLES");
    EXPECT_EQ(fix_heap_threshold_for_child_processes(), c.user) << what;
    const char* web = std::getenv("GLIBC_TUNABLES");
    ASSERT_NE(web, nullptr) << what;
    EXPECT_EQ(web, c.web_processes) << what;
  }
  if (kept) setenv("GLIBC_TUNABLES", kept->c_str(), 1);
  else unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace tolvek
