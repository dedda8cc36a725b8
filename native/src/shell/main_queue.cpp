/*
 * Passes tasks to the main thread through a deque under a mutex, with a flag that says a wake-up
 * is already outstanding. A post wakes the loop only if it finds the flag clear, and a drain
 * clears it only once the deque is empty. Tasks and the waker run with the mutex released, so they
 * may post in turn.
 */
#include "shell/main_queue.h"

namespace tolvek::shell {

namespace {
constexpr const char* kLoopGone = "la boucle d'événements est terminée";
}

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

Status MainQueue::post(Task task) {
  bool need_wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return make_error(kLoopGone);
    tasks_.push_back(std::move(task));
    need_wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (need_wake && wake_) wake_();
  return {};
}

Status MainQueue::run_or_post(Task task, bool on_main_thread) {
  if (!on_main_thread) return post(std::move(task));
  if (closed()) return make_error(kLoopGone);
  task();
  return {};
}

Status MainQueue::run_in_order(Task task, bool on_main_thread) {
  if (on_main_thread) {
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return make_error(kLoopGone);
      idle = tasks_.empty();
    }
    if (idle) {
      task();
      return {};
    }
  }
  return post(std::move(task));
}

size_t MainQueue::drain() {
  for (size_t ran = 0;; ++ran) {
    // Declared inside the loop so that each task's captures are destroyed, unlocked, before the
    // next task is taken.
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        // Cleared under the same lock as the emptiness test; otherwise a post landing in between
        // could skip its wake-up and sit unnoticed.
        wake_pending_ = false;
        return ran;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainQueue::close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // Released outside the lock: a task's captures may post or emit while
  // being destroyed.
  dropped.clear();
}

bool MainQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tolvek::shell
