/*
 * Uses two promises to hold a lane's first task midway, then checks that stopping waits for it,
 * discards the one behind it and refuses later posts.
 */
#include "common/worker_lanes.h"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

namespace tolvek {
namespace {

TEST(WorkerLanes, StopLetsTheRunningTaskFinishAndDropsTheQueuedOnes) {
  WorkerLanes lanes;
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> first_done = false, second_ran = false;
  ASSERT_TRUE(lanes.post("keys", [&] {
    started.set_value();
    release.get_future().wait();
    first_done = true;
  }));
  ASSERT_TRUE(lanes.post("keys", [&] { second_ran = true; }));
  // From here the first task occupies the lane, so the second can only be waiting.
  started.get_future().wait();

  std::thread stopper([&] { lanes.stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(first_done);  // stop waits for it
  release.set_value();
  stopper.join();
  EXPECT_TRUE(first_done);
  EXPECT_FALSE(second_ran);
  EXPECT_FALSE(lanes.post("keys", [] {}).ok());
}

}  // namespace
}  // namespace tolvek
