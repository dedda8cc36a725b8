/*
 * Runs posted tasks on one thread per lane, with one mutex and one condition variable shared by
 * all lanes. Posting finds or starts the lane and queues the task; the lane's thread runs it with
 * the mutex released, so that other lanes and further posts go on meanwhile.
 */
#include "common/worker_lanes.h"

#include <system_error>
#include <vector>

#include "common/thread_name.h"

namespace tolvek {

WorkerLanes::~WorkerLanes() { stop(); }

Status WorkerLanes::post(std::string_view lane, Task task) {
  std::lock_guard lock(mutex_);
  if (stopped_) return make_error("les fils de travail sont arrêtés");
  auto found = lanes_.find(lane);
  if (found == lanes_.end()) {
    auto made = std::make_unique<Lane>();
    Lane& added = *made;
    try {
      // The thread keeps a reference to the lane, whose address stays the same when its owning
      // pointer moves into the map.
      added.thread = std::thread([this, &added, name = "cmd-" + std::string(lane)] {
        set_current_thread_name(name);
        serve(added);
      });
    } catch (const std::system_error& error) {
      return make_error("fil de travail " + std::string(lane) + " impossible à démarrer : " + error.what());
    }
    found = lanes_.emplace(std::string(lane), std::move(made)).first;
  }
  found->second->tasks.push_back(std::move(task));
  // All lanes wait on the same condition: notify_one could wake another lane's thread and leave
  // this task waiting.
  wake_.notify_all();
  return {};
}

void WorkerLanes::serve(Lane& lane) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopped_ || !lane.tasks.empty(); });
    if (stopped_) return;
    Task task = std::move(lane.tasks.front());
    lane.tasks.pop_front();
    lock.unlock();
    task();
    // Released before the lock is taken again: its captures may post.
    task = nullptr;
    lock.lock();
  }
}

void WorkerLanes::stop() {
  std::vector<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    for (auto& [name, lane] : lanes_)
      for (Task& task : lane->tasks) dropped.push_back(std::move(task));
    wake_.notify_all();
  }
  // Destroyed outside the lock, since a task's captures may post, which takes it.
  dropped.clear();
  // Walked without the lock: once stopped_ is set, post adds no lane, and a thread that ends its
  // task needs the mutex to leave serve.
  for (auto& [name, lane] : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
}

}  // namespace tolvek
