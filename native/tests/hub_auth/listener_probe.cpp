// The login listener in a process of its own, for the browser tests: prints
// {"port", "nonce"} on the first line, then one line per event and window
// call of the application, then how the listener ended.
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "hub_auth/listener.h"
#include "platform/linux/backends.h"

namespace {

using namespace tolvek;

// Lines can come from more than one thread, so the lock keeps each JSON object whole on its own
// line. std::endl flushes, so a reader on a pipe gets the line at once.
std::mutex output_mutex;
void print(const shell::Json& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line.dump() << std::endl;
}

class PrintedWindow : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  Status show() override { return record("show"); }
  Status hide() override { return record("hide"); }
  Status set_focus() override { return record("set_focus"); }
  Result<bool> is_visible() const override { return false; }
  Status set_visible_on_all_workspaces(bool) override { return {}; }
  std::optional<unsigned long> native_handle() const override { return std::nullopt; }

 private:
  Status record(const char* call) {
    print({{"window", label_}, {"call", call}});
    return {};
  }
  std::string label_ = "main";
};

class PrintedApp : public shell::App {
 public:
  shell::Window* window(std::string_view label) override { return label == "main" ? &main_ : nullptr; }
  void exit(int) override {}
  Status emit(std::string_view event, const shell::Json& payload) override {
    print({{"event", event}, {"payload", payload}});
    return {};
  }
  Status emit_to(std::string_view label, std::string_view event, const shell::Json& payload) override {
    print({{"event", event}, {"target", label}, {"payload", payload}});
    return {};
  }
  // A call from the main thread runs its task inline, since the queue is only emptied by that same
  // thread. From another thread the task is queued and run_until is woken.
  Status run_on_main_thread(std::function<void()> task) override {
    if (is_main_thread()) {
      task();
      return {};
    }
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_one();
    return {};
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // Runs queued tasks until `done` holds and nothing is left.
  void run_until(const std::function<bool()>& done) {
    for (;;) {
      std::unique_lock lock(mutex_);
      // Nothing signals ready_ when `done` turns true, so the wait gives up after 50 ms to let the
      // loop ask again.
      ready_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !tasks_.empty(); });
      while (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is released while the task runs, so that another thread can queue work without
        // waiting for it.
        lock.unlock();
        task();
        lock.lock();
      }
      // The queue is empty and the lock is still held here, so a thread that queued its last task
      // before finishing cannot have that task left behind.
      if (done()) return;
    }
  }

 private:
  PrintedWindow main_;
  // Taken at construction: the app must be built on the thread that will call run_until.
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

int main() {
  PrintedApp app;
  auto network = platform::make_tcp_loopback_network();
  auto started = hub_auth::start_listener(app, *network);
  if (!started) {
    print({{"error", started.error()}});
    return 1;
  }
  print({{"port", started->port}, {"nonce", started->nonce}});
  // A wait of zero seconds only polls the future, so the main thread stays free to run window
  // tasks.
  app.run_until([&] { return started->finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  print({{"end", started->finished.get() == hub_auth::ListenerEnd::TokensReceived ? "tokens" : "other"}});
  return 0;
}
