#pragma once
// Named serial workers for work that may wait. The tasks posted to one lane
// run one after the other, in the order they were posted, on that lane's
// own thread (started by its first task); different lanes run beside each
// other.
//
// Thread-safe.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/result.h"

namespace tolvek {

class WorkerLanes {
 public:
  using Task = std::function<void()>;

  WorkerLanes() = default;
  // stop().
  ~WorkerLanes();
  WorkerLanes(const WorkerLanes&) = delete;
  WorkerLanes& operator=(const WorkerLanes&) = delete;

  // Queues the task on `lane`. Fails once stopped, or when the lane's thread
  // cannot be started.
  Status post(std::string_view lane, Task task);

  // Later posts fail; the tasks still queued are released without running;
  // waits for the running ones to finish. Not from a lane's own thread.
  void stop();

 private:
  struct Lane {
    std::deque<Task> tasks;
    std::thread thread;
  };
  void serve(Lane& lane);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::unique_ptr<Lane>, std::less<>> lanes_;
  bool stopped_ = false;
};

}  // namespace tolvek
