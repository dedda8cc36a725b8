// The end of the application from the tray: the pages are asked to save,
// their answer ends it, and without an answer the bound does.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "commands/quit_flow.h"
#include "platform/fake/fake_app.h"

namespace tolvek::commands {
namespace {

using namespace std::chrono_literals;

TEST(QuitFlow, AsksThePagesToSaveAndEndsWhenTheyAnswer) {
  fake::FakeApp app;
  QuitFlow flow;
  EXPECT_FALSE(flow.after_saves(app).ok()) << "a page cannot end the application by itself";
  EXPECT_FALSE(app.exit_code.has_value());

  flow.request(app, 10s);
  flow.request(app, 10s);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u) << "a second Quitter while the first waits asks nothing more";
  EXPECT_EQ(events[0].event, "tray-quit-requested");
  EXPECT_FALSE(app.exit_code.has_value());

  ASSERT_TRUE(flow.after_saves(app).ok());
  EXPECT_EQ(app.exit_code, 0);
  // The bound's thread was woken: nothing more reaches the event loop.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(app.queued_tasks(), 0u);
}

TEST(QuitFlow, EndsAfterTheBoundWhenThePagesDoNotAnswer) {
  fake::FakeApp app;
  QuitFlow flow;
  flow.request(app, 20ms);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (app.queued_tasks() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(app.exit_code.has_value()) << "the end runs on the main thread";
  ASSERT_EQ(app.drain_tasks(), 1u);
  EXPECT_EQ(app.exit_code, 0);
  app.exit_code.reset();
  ASSERT_TRUE(flow.after_saves(app).ok());
  EXPECT_FALSE(app.exit_code.has_value()) << "ended once";
}

TEST(QuitFlow, EndsAtOnceWhenThePagesCannotBeAsked) {
  fake::FakeApp app;
  app.fail_emit = true;
  QuitFlow flow;
  flow.request(app, 10s);
  EXPECT_EQ(app.exit_code, 0);
}

}  // namespace
}  // namespace tolvek::commands
