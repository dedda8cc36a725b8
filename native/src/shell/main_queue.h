#pragma once
// The one FIFO through which work reaches the main thread: run-on-main-thread
// tasks and events emitted from other threads. The event loop drains it;
// `wake` asks the loop for a drain and is called only when the queue goes
// from idle to pending, so a burst of posts costs one wake-up.
//
// Thread-safe, except drain() which belongs to the main thread.

#include <deque>
#include <functional>
#include <mutex>

#include "common/result.h"

namespace tolvek::shell {

class MainQueue {
 public:
  using Task = std::function<void()>;

  explicit MainQueue(std::function<void()> wake);

  // Queues the task. Fails once the queue is closed (the loop has ended).
  Status post(Task task);

  // Run-on-main-thread: on the main thread the task runs at once, before
  // the call returns, even when other tasks are waiting; elsewhere it is
  // queued.
  Status run_or_post(Task task, bool on_main_thread);

  // For work whose order matters against earlier posts (events): on the
  // main thread it runs at once only when nothing is waiting, otherwise it
  // goes behind what is already queued.
  Status run_in_order(Task task, bool on_main_thread);

  // Main thread: runs every queued task in order, including those posted
  // while draining. Answers how many ran.
  size_t drain();

  // The loop has ended: later posts fail and waiting tasks are released
  // without running.
  void close();
  bool closed() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

}  // namespace tolvek::shell
