/*
 * Stands in for the shell's windows, event emission and main-thread queue. The thread that
 * constructs FakeApp counts as the main thread: tasks given there run at once, those from other
 * threads wait until drain_tasks. Queued tasks and recorded events share one mutex, so background
 * threads may emit and queue while a test looks on; the window map has no lock and must not be
 * changed while another thread looks a window up. Failure flags make chosen calls return errors.
 */
#pragma once
// In-process window shell for unit tests: windows are records, events are
// recorded, run_on_main_thread queues tasks that the test drains.

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/app.h"

namespace tolvek::fake {

// Each state-changing call is recorded before its failure flag is looked at, so refused calls also
// show in calls, while visible and all_workspaces keep their old values.
class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Status show() override { calls.push_back("show"); if (fail_show) return make_error("show failed"); visible = true; return {}; }
  Status hide() override { calls.push_back("hide"); if (fail_hide) return make_error("hide failed"); visible = false; return {}; }
  Status set_focus() override { calls.push_back("set_focus"); if (fail_focus) return make_error("focus failed"); return {}; }
  Result<bool> is_visible() const override {
    if (fail_is_visible) return make_error("is_visible failed");
    return visible;
  }
  Status set_visible_on_all_workspaces(bool value) override {
    calls.push_back("set_visible_on_all_workspaces");
    if (fail_all_workspaces) return make_error("all workspaces refused");
    all_workspaces = value;
    return {};
  }
  std::optional<unsigned long> native_handle() const override { return handle; }

  std::vector<std::string> calls;
  bool visible = false;
  bool all_workspaces = false;
  std::optional<unsigned long> handle;
  bool fail_show = false, fail_hide = false, fail_focus = false, fail_is_visible = false, fail_all_workspaces = false;

 private:
  std::string label_;
};

struct EmittedEvent {
  std::string target;  // empty: every window
  std::string event;
  shell::Json payload;
};

class FakeApp : public shell::App {
 public:
  FakeApp() : main_thread_(std::this_thread::get_id()) {}

  // A label already present keeps its window: emplace then discards the new one and the reference
  // is to the old. The reference holds until remove_window, since each window has its own
  // allocation.
  FakeWindow& add_window(const std::string& label) {
    auto [it, inserted] = windows_.emplace(label, std::make_unique<FakeWindow>(label));
    return *it->second;
  }
  void remove_window(const std::string& label) { windows_.erase(label); }

  shell::Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }
  void exit(int code) override { exit_code = code; }

  Status emit(std::string_view event, const shell::Json& payload) override {
    std::lock_guard lock(mutex_);
    if (fail_emit) return make_error("emit failed");
    events_.push_back({"", std::string(event), payload});
    return {};
  }
  Status emit_to(std::string_view label, std::string_view event, const shell::Json& payload) override {
    std::lock_guard lock(mutex_);
    if (fail_emit) return make_error("emit failed");
    // Recorded even when no window has this label.
    events_.push_back({std::string(label), std::string(event), payload});
    return {};
  }
  Status run_on_main_thread(std::function<void()> task) override {
    // Runs before the mutex is taken, so the task may itself emit or read the events; loop_gone
    // has no effect on this path.
    if (is_main_thread()) {
      task();
      return {};
    }
    std::lock_guard lock(mutex_);
    if (loop_gone) return make_error("event loop is gone");
    tasks_.push_back(std::move(task));
    return {};
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // Runs the queued tasks on the calling thread; answers how many ran.
  size_t drain_tasks() {
    std::deque<std::function<void()>> tasks;
    {
      // Only the swap is locked: a task may then call emit or events without deadlock, and tasks
      // that other threads queue meanwhile wait for the next drain.
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }
  size_t queued_tasks() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  std::vector<EmittedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  std::optional<int> exit_code;
  bool fail_emit = false;
  bool loop_gone = false;

 private:
  std::thread::id main_thread_;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<EmittedEvent> events_;
};

}  // namespace tolvek::fake
