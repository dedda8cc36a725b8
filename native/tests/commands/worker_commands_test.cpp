// Commands that may wait run on a worker lane: the main thread goes on while
// they wait, and their answer reaches the page behind the events they
// emitted, through run-on-main-thread.

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "common/worker_lanes.h"
#include "platform/fake/fake_app.h"

namespace tolvek::commands {
namespace {

using shell::Json;
using namespace std::chrono_literals;

// The window shell's order in small: events and run-on-main-thread tasks of
// other threads wait in one queue, which the main thread drains; the
// journal is what the pages would see, in order.
class QueuedApp : public fake::FakeApp {
 public:
  Status emit(std::string_view event, const Json&) override {
    return post([this, line = "event " + std::string(event)] { journal.push_back(line); });
  }
  Status run_on_main_thread(std::function<void()> task) override {
    if (is_main_thread()) {
      task();
      return {};
    }
    return post(std::move(task));
  }
  // Main thread: runs what was queued until `done` holds or 2 s have passed.
  template <typename Done>
  void drain_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::vector<std::function<void()>> tasks;
      {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, 10ms, [&] { return !queue_.empty(); });
        tasks.swap(queue_);
      }
      for (auto& task : tasks) task();
    }
  }
  std::vector<std::string> journal;  // main thread only

 private:
  Status post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    posted_.notify_all();
    return {};
  }
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> queue_;
};

// A gate a handler waits at until the test opens it.
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> wait = opened.get_future().share();
  void open() { opened.set_value(); }
};

std::string outcome(const Answer& answer) {
  return answer.ok() ? "answer " + answer.value().dump() : "error " + answer.error();
}

struct WorkerFixture : ::testing::Test {
  QueuedApp app;
  shell::StateRegistry states;
  WorkerLanes lanes;

  // Answers the call into the app's journal, as the page would see it.
  bool call(const Dispatcher& dispatcher, std::string_view name, const Json& args = Json::object()) {
    return dispatcher.answer(CommandCall{name, &args}, app, states, lanes,
                             [this](Answer answer) { app.journal.push_back(outcome(answer)); });
  }
  size_t answers() const {
    size_t count = 0;
    for (const auto& line : app.journal) count += line.rfind("answer", 0) == 0 || line.rfind("error", 0) == 0;
    return count;
  }
  void TearDown() override { lanes.stop(); }
};

Dispatcher join(CommandTable table) {
  auto joined = Dispatcher::join({std::move(table)});
  EXPECT_TRUE(joined.ok());
  return std::move(*joined);
}

TEST_F(WorkerFixture, AWaitingCommandLeavesTheMainThreadFreeAndAnswersBehindItsEvents) {
  Gate gate;
  std::thread::id ran_on;
  const Dispatcher dispatcher = join({
      {"deliver",
       [&](const Invocation& in) -> Answer {
         ran_on = std::this_thread::get_id();
         (void)in.app.emit("delivery-started", Json(nullptr));
         gate.wait.wait();
         (void)in.app.emit("delivery-done", Json(nullptr));
         return Json(*in.args.string("text"));
       },
       lane::kKeys},
      {"get_platform", [](const Invocation&) -> Answer { return Json("linux"); }},
  });
  {
    // The page's message is gone once the call is handed over.
    const Json args = {{"text", "Tension normale."}};
    ASSERT_TRUE(dispatcher.answer(CommandCall{"deliver", &args}, app, states, lanes,
                                  [this](Answer answer) { app.journal.push_back(outcome(answer)); }));
  }
  // While it waits, the main thread answers another command at once.
  ASSERT_TRUE(call(dispatcher, "get_platform"));
  EXPECT_EQ(app.journal, (std::vector<std::string>{R"(answer "linux")"}));

  gate.open();
  app.drain_until([&] { return answers() == 2; });
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(app.journal, (std::vector<std::string>{R"(answer "linux")", "event delivery-started", "event delivery-done",
                                                   R"(answer "Tension normale.")"}));
}

TEST_F(WorkerFixture, OneLaneRunsItsCommandsInTurnWhileAnotherLaneGoesOn) {
  Gate held_start;
  std::mutex mutex;
  std::vector<std::string> ran;
  const auto record = [&](std::string what) {
    std::lock_guard lock(mutex);
    ran.push_back(std::move(what));
  };
  const Dispatcher dispatcher = join({
      {"start_capture",
       [&](const Invocation&) -> Answer {
         held_start.wait.wait();
         record("start");
         return Json("started");
       },
       lane::kCapture},
      {"stop_capture",
       [&](const Invocation&) -> Answer {
         record("stop");
         return Json("stopped");
       },
       lane::kCapture},
      {"read_caret",
       [&](const Invocation&) -> Answer {
         record("caret");
         return Json("caret");
       },
       lane::kKeys},
  });
  call(dispatcher, "start_capture");
  call(dispatcher, "stop_capture");
  call(dispatcher, "read_caret");
  // The keys lane answers while the capture lane's start is held, and the
  // stop called after the start waits for it.
  app.drain_until([&] { return answers() == 1; });
  EXPECT_EQ(app.journal, (std::vector<std::string>{R"(answer "caret")"}));

  held_start.open();
  app.drain_until([&] { return answers() == 3; });
  EXPECT_EQ(ran, (std::vector<std::string>{"caret", "start", "stop"}));
  EXPECT_EQ(app.journal, (std::vector<std::string>{R"(answer "caret")", R"(answer "started")", R"(answer "stopped")"}));
}

TEST_F(WorkerFixture, AWorkerCommandIsAnsweredWhenItThrowsOrItsLaneIsGone) {
  const Dispatcher dispatcher = join({
      {"throws", [](const Invocation&) -> Answer { throw std::runtime_error("tampon plein"); }, lane::kKeys},
  });
  call(dispatcher, "throws");
  app.drain_until([&] { return answers() == 1; });
  EXPECT_EQ(app.journal, (std::vector<std::string>{"error erreur interne : tampon plein"}));

  lanes.stop();
  app.journal.clear();
  call(dispatcher, "throws");
  ASSERT_EQ(app.journal.size(), 1u);
  EXPECT_EQ(app.journal[0].rfind("error ", 0), 0u) << app.journal[0];
  EXPECT_FALSE(call(dispatcher, "absent"));
}

// The commands that wait for the user, another application or a device run
// off the main thread: a row moved back would freeze the windows again.
TEST(LinkedCommands, EveryCommandThatMayWaitRunsOnAWorker) {
  const auto tables = linked_command_tables();
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"inject_text", lane::kKeys},
      {"injection_target", lane::kKeys},
      {"apply_text_edits", lane::kKeys},
      {"read_caret_window", lane::kKeys},
      {"read_selection_clipboard", lane::kKeys},
      {"start_native_capture", lane::kCapture},
      {"stop_native_capture", lane::kCapture},
      {"pause_native_capture", lane::kCapture},
      {"resume_native_capture", lane::kCapture},
  };
  for (const auto& [name, lane] : expected) {
    bool found = false;
    for (const auto& table : tables)
      for (const auto& command : table)
        if (command.name == name) {
          found = true;
          EXPECT_EQ(command.lane, lane) << name;
        }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace tolvek::commands
