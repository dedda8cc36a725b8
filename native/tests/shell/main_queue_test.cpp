/*
 * Exercises the queue that carries work to the main thread. Tasks are posted from any thread, a
 * wake callback tells the loop, and drain runs them in order; here the test plays the loop and
 * calls drain itself. The tests set apart the call that may overtake queued work from the one that
 * keeps order, and check what closing does to waiting tasks.
 */
#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.h"

namespace tolvek::shell {
namespace {

struct QueueFixture : ::testing::Test {
  // Atomic because the callback may run on whichever thread posts.
  std::atomic<int> wakes{0};
  MainQueue queue{[this] { ++wakes; }};
  std::vector<std::string> ran;
  auto record(std::string name) {
    return [this, name] { ran.push_back(name); };
  }
};

TEST_F(QueueFixture, MainThreadTaskRunsAtOnceEvenBehindQueuedWork) {
  ASSERT_TRUE(queue.post(record("queued")).ok());
  // The pin wrapper waits for its reply right after this call: the task
  // must not wait for the loop.
  ASSERT_TRUE(queue.run_or_post(record("now"), /*on_main_thread=*/true).ok());
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
  queue.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "queued"}));
}

TEST_F(QueueFixture, OffMainThreadTaskWaitsForTheLoop) {
  ASSERT_TRUE(queue.run_or_post(record("later"), /*on_main_thread=*/false).ok());
  EXPECT_TRUE(ran.empty());
  queue.drain();
  EXPECT_EQ(ran, std::vector<std::string>{"later"});
}

TEST_F(QueueFixture, OrderedWorkOnMainThreadGoesBehindWhatIsQueued) {
  ASSERT_TRUE(queue.run_in_order(record("first"), false).ok());
  // Being on the main thread is not enough to run at once here: with "first" still waiting,
  // running now would swap the two.
  ASSERT_TRUE(queue.run_in_order(record("second"), true).ok());
  EXPECT_TRUE(ran.empty());
  queue.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  // Nothing waiting: straight through.
  ASSERT_TRUE(queue.run_in_order(record("third"), true).ok());
  EXPECT_EQ(ran.back(), "third");
}

TEST_F(QueueFixture, OneWakePerBurstAndAnotherAfterDrain) {
  // Five posts ask for one wake, since a single drain takes them all. Draining must re-arm it, or
  // the next task would wait with nobody told.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(queue.post([] {}).ok());
  EXPECT_EQ(wakes, 1);
  queue.drain();
  ASSERT_TRUE(queue.post([] {}).ok());
  EXPECT_EQ(wakes, 2);
}

TEST_F(QueueFixture, TasksPostedWhileDrainingRunInTheSameDrain) {
  // Posting from inside a running task must not block, so drain cannot hold a lock that post needs
  // while it runs tasks.
  ASSERT_TRUE(queue.post([this] {
    ran.push_back("outer");
    (void)queue.post(record("inner"));
  }).ok());
  queue.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(QueueFixture, EachThreadsPostsKeepTheirOrder) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The index is captured by value, and the task only runs in the drain below, on the test's
      // own thread, so seen needs no lock.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(queue.post([&seen, t, i] { seen[t].push_back(i); }).ok());
    });
  // Joining first guarantees that all 800 tasks are queued before the single drain. Order is
  // promised within a thread, not between threads.
  for (auto& thread : threads) thread.join();
  queue.drain();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST_F(QueueFixture, AfterCloseEverythingFailsAndWaitingTasksAreReleasedUnrun) {
  auto [sender, receiver] = make_channel<int>(1);
  // The task owns the only sender, so destroying the task is what tells the receiver.
  ASSERT_TRUE(queue.post([s = std::move(sender)] { s.try_send(1); }).ok());
  queue.close();
  // The task's sender is gone without sending: a waiter learns it at once.
  EXPECT_TRUE(receiver.senders_gone());
  EXPECT_FALSE(receiver.try_recv().has_value());

  EXPECT_FALSE(queue.post(record("a")).ok());
  // Refused even on the main thread, where before closing it would have run at once.
  EXPECT_FALSE(queue.run_or_post(record("b"), true).ok());
  EXPECT_FALSE(queue.run_or_post(record("c"), false).ok());
  EXPECT_FALSE(queue.run_in_order(record("d"), true).ok());
  queue.drain();
  EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace tolvek::shell
