/*
 * Checks one pinning pass over the floating windows, and the loop that posts such passes, against
 * a fake application and fake virtual desktops. The fixture runs a pass with standard output
 * captured and parses the log back into records, so a test can compare both the desktop writes and
 * the logged failures. Failures are injected by naming the desktop operation that must fail. The
 * loop's tests replace its sleep and its pass by hooks, which makes the number of periods exact
 * and needs no real waiting.
 */
#include "all_desktops/pinning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "common/log.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_virtual_desktops.h"

namespace tolvek::all_desktops {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected lines are read from standard output, so a logger must be in place before any test
// runs; the framework calls this set-up ahead of the first one.
class DefaultLogger : public ::testing::Environment {
 public:
  void SetUp() override { log::install(log::Filter(log::default_directives()), false); }
};
// The constant exists to run the registration during static initialisation. The framework takes
// ownership of the environment, so it is not deleted here.
const auto* const kLogger = ::testing::AddGlobalTestEnvironment(new DefaultLogger);

// One parsed log line. Equality lets the matchers compare whole lines, and the stream operator
// makes a mismatch readable.
struct LogLine {
  std::string target, message, label, err;
  bool operator==(const LogLine&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const LogLine& l) {
    return out << l.target << " | " << l.message << " | label=" << l.label << " | err=" << l.err;
  }
};

// "<time> DEBUG <target>: <message> label=<label> err=<err>"
std::vector<LogLine> parse_lines(const std::string& output) {
  std::vector<LogLine> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // Each search starts where the previous one matched. A search started from npos finds nothing,
    // so one missing marker leaves all the later positions at npos too.
    const size_t level = line.find(" DEBUG ");
    const size_t colon = line.find(": ", level);
    const size_t label = line.find(" label=", colon);
    const size_t err = line.find(" err=", label);
    if (level == std::string::npos || colon == std::string::npos || label == std::string::npos ||
        err == std::string::npos) {
      // An unknown line is kept rather than dropped, so a test that expects an empty log still
      // fails on it.
      lines.push_back({"unparsed", line, "", ""});
      continue;
    }
    // The offsets are the marker lengths: 7 for " DEBUG " and " label=", 2 for ": ", 5 for "
    // err=". In "T DEBUG a: b label=c err=d" the level marker is at 1 and the colon at 9, so the
    // target starts at 8 and has length 1. The error runs to the end of the line and may contain
    // spaces.
    lines.push_back({line.substr(level + 7, colon - level - 7), line.substr(colon + 2, label - colon - 2),
                     line.substr(label + 7, err - label - 7), line.substr(err + 5)});
  }
  return lines;
}

// The fake writes handles in hexadecimal, so this window shows up as "0x10" in the expected
// writes.
constexpr platform::NativeWindow kWidget = 0x10;
constexpr platform::NativeWindow kOverlay = 0x20;
constexpr platform::NativeWindow kOtherApp = 0x99;
const std::string kWin(kWindowLogTarget);

// Pin and move failures are logged under the window target, while a refused all-workspaces flag
// comes under kLogTarget.
LogLine pin_failed(const std::string& label, const std::string& err) {
  return {kWin, "pin virtual desktop", label, err};
}
LogLine move_failed(const std::string& label, const std::string& err) {
  return {kWin, "move to current desktop", label, err};
}

// Each test gets a fresh fixture, so writes and counters start empty; within one test they add up
// over passes unless cleared.
class PinningTest : public ::testing::Test {
 protected:
  // An empty handle stands for a window that has no native one yet.
  fake::FakeWindow& add(const std::string& label, std::optional<platform::NativeWindow> handle, bool visible) {
    fake::FakeWindow& window = app.add_window(label);
    window.handle = handle;
    window.visible = visible;
    return window;
  }

  // Runs one pass and answers the log lines it wrote.
  std::vector<LogLine> pass() {
    ::testing::internal::CaptureStdout();
    // The desktop service is reached through a callback, which lets a test see whether it was
    // asked for at all and make it fail with a chosen text.
    pin_floating_windows(app, [this]() -> Result<platform::VirtualDesktops*> {
      ++source_asked;
      if (source_error) return make_error(*source_error);
      return static_cast<platform::VirtualDesktops*>(&desktops);
    });
    // Taking the output also ends the capture, so every pass starts a new one.
    return parse_lines(::testing::internal::GetCapturedStdout());
  }

  fake::FakeApp app;
  fake::FakeVirtualDesktops desktops;
  // When set, the desktop service itself is unavailable, unlike desktops.fail, which breaks single
  // operations of a working service.
  std::optional<std::string> source_error;
  int source_asked = 0;
};

// The main window has a handle but is not a floating window, so it must neither receive a call nor
// cause the desktop service to be opened.
TEST_F(PinningTest, WithoutFloatingWindowsNothingIsDoneOrLogged) {
  app.add_window("main").handle = 0x30;
  EXPECT_THAT(pass(), IsEmpty());
  EXPECT_EQ(source_asked, 0);
  EXPECT_THAT(desktops.writes, IsEmpty());
  EXPECT_THAT(static_cast<fake::FakeWindow*>(app.window("main"))->calls, IsEmpty());
}

// The order of the writes matters here: the widget's focus model comes before its pin, and the
// widget is finished before the overlay starts.
TEST_F(PinningTest, PinsTheWidgetThenTheOverlayAndMakesOnlyTheWidgetNonActivating) {
  fake::FakeWindow& widget = add("ambient-widget", kWidget, false);
  fake::FakeWindow& overlay = add("overlay", kOverlay, true);
  EXPECT_THAT(pass(), IsEmpty());
  EXPECT_THAT(desktops.writes, ElementsAre("non-activating 0x10", "pin 0x10", "pin 0x20"));
  EXPECT_TRUE(widget.all_workspaces);
  EXPECT_TRUE(overlay.all_workspaces);

  // Once everything is in place a pass changes nothing.
  desktops.writes.clear();
  EXPECT_THAT(pass(), IsEmpty());
  EXPECT_THAT(desktops.writes, IsEmpty());
}

TEST_F(PinningTest, TheOverlayIsNeverMadeNonActivating) {
  for (bool visible : {false, true}) {
    // A new fake for each round: with the first round's pin still recorded, the second pass would
    // find nothing left to write.
    desktops = {};
    add("overlay", kOverlay, visible);
    (void)pass();
    EXPECT_THAT(desktops.writes, ElementsAre("pin 0x20")) << "visible " << visible;
    EXPECT_FALSE(desktops.windows[kOverlay].non_activating);
  }
}

// The pass reads the current focus model before writing it; a widget that already has it gets the
// pin alone.
TEST_F(PinningTest, AWidgetAlreadyNonActivatingIsNotWrittenAgain) {
  add("ambient-widget", kWidget, false);
  desktops.windows[kWidget].non_activating = true;
  (void)pass();
  EXPECT_THAT(desktops.writes, ElementsAre("pin 0x10"));
}

// Both the read and the write of the focus model are broken in turn. Neither failure is logged,
// and neither keeps the widget or the overlay from being pinned.
TEST_F(PinningTest, FocusModelFailuresAreSilentAndThePassGoesOn) {
  for (const char* failing : {"is_non_activating", "make_non_activating"}) {
    desktops = {};
    desktops.fail = {failing};
    add("ambient-widget", kWidget, false);
    add("overlay", kOverlay, false);
    EXPECT_THAT(pass(), IsEmpty()) << failing;
    EXPECT_THAT(desktops.writes, ElementsAre("pin 0x10", "pin 0x20")) << failing;
  }
}

// The all-workspaces flag and the native pin are separate steps: the first being refused for both
// windows leaves the list of desktop writes complete.
TEST_F(PinningTest, ARefusedAllWorkspacesFlagIsLoggedAndThePassGoesOn) {
  add("ambient-widget", kWidget, false).fail_all_workspaces = true;
  add("overlay", kOverlay, false).fail_all_workspaces = true;
  EXPECT_THAT(pass(), ElementsAre(LogLine{std::string(kLogTarget), "set_visible_on_all_workspaces",
                                          "ambient-widget", "all workspaces refused"},
                                  LogLine{std::string(kLogTarget), "set_visible_on_all_workspaces", "overlay",
                                          "all workspaces refused"}));
  EXPECT_THAT(desktops.writes, ElementsAre("non-activating 0x10", "pin 0x10", "pin 0x20"));
}

// The widget sits on desktop 1; the user is on desktop 2, where another
// application is active.
struct MoveCase {
  // Also used as the suffix of the generated test name, so it must be unique and made of
  // characters the framework accepts there.
  const char* name;
  // Names of the desktop operations that must fail.
  std::set<std::string> fail;
  uint32_t widget_desktop;
  // Empty when no window is active.
  std::optional<platform::NativeWindow> active;
  std::vector<std::string> moves;
  std::vector<std::string> logged;  // messages, label "ambient-widget"
  // Prints the case by its name in reports instead of dumping the structure's bytes.
  friend void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
};

// Combines the pass fixture with the table of cases below.
class MoveStepTest : public PinningTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveStepTest, FollowsTheUserOnlyWhenNeeded) {
  const MoveCase& c = GetParam();
  // The window must be visible, because a hidden one is pinned but never considered for a move.
  add("ambient-widget", kWidget, true);
  desktops.windows[kWidget].desktop = c.widget_desktop;
  // Already set, so the focus step has nothing to write and the case is about pin and move only.
  desktops.windows[kWidget].non_activating = true;
  // The active window's desktop is the move's destination, hence "move 0x10 to 2" in the table.
  desktops.windows[kOtherApp].desktop = 2;
  desktops.current_desktop = 2;
  desktops.active = c.active;
  desktops.fail = c.fail;

  std::vector<std::string> logged;
  for (const LogLine& line : pass()) {
    EXPECT_EQ(line.target, kWin);
    EXPECT_EQ(line.label, "ambient-widget");
    // Message and error are joined to match the table's form, such as "move to current desktop:
    // desktop_of failed".
    logged.push_back(line.message + ": " + line.err);
  }
  EXPECT_EQ(logged, c.logged);
  std::vector<std::string> moves;
  // Cases whose pin succeeds also record a pin write, which is left out so that the comparison
  // covers moves alone.
  for (const std::string& write : desktops.writes)
    if (write.starts_with("move")) moves.push_back(write);
  EXPECT_EQ(moves, c.moves);
}

// A move needs a failed pin, a widget away from the current desktop and another window active; the
// first five cases take these conditions one by one. The later ones break the operations the move
// relies on, and expect the failing one in the log and no move. With a successful pin, a broken
// active_window is not even noticed, which shows that the move step was skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveStepTest,
    ::testing::Values(
        MoveCase{"PinnedIsOnEveryDesktop", {}, 1, kOtherApp, {}, {}},
        MoveCase{"UnpinnedFollowsTheActiveWindow",
                 {"pin_to_all_desktops"},
                 1,
                 kOtherApp,
                 {"move 0x10 to 2"},
                 {"pin virtual desktop: pin_to_all_desktops failed"}},
        MoveCase{"UnpinnedOnTheCurrentDesktopStays",
                 {"pin_to_all_desktops"},
                 2,
                 kOtherApp,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed"}},
        MoveCase{"WidgetIsTheActiveWindow",
                 {"pin_to_all_desktops"},
                 1,
                 kWidget,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed"}},
        MoveCase{"NoActiveWindow",
                 {"pin_to_all_desktops"},
                 1,
                 std::nullopt,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed"}},
        MoveCase{"CurrentDesktopUnknown",
                 {"pin_to_all_desktops", "is_on_current_desktop"},
                 1,
                 kOtherApp,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed",
                  "move to current desktop: is_on_current_desktop failed"}},
        MoveCase{"ActiveWindowUnknown",
                 {"active_window"},
                 1,
                 kOtherApp,
                 {},
                 // The pin succeeded, so the widget is on every desktop.
                 {}},
        MoveCase{"ActiveWindowUnknownUnpinned",
                 {"pin_to_all_desktops", "active_window"},
                 1,
                 kOtherApp,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed",
                  "move to current desktop: active_window failed"}},
        MoveCase{"DesktopOfTheActiveWindowUnknown",
                 {"pin_to_all_desktops", "desktop_of"},
                 1,
                 kOtherApp,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed",
                  "move to current desktop: desktop_of failed"}},
        MoveCase{"MoveRefused",
                 {"pin_to_all_desktops", "move_to_desktop"},
                 1,
                 kOtherApp,
                 {},
                 {"pin virtual desktop: pin_to_all_desktops failed",
                  "move to current desktop: move_to_desktop failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinningTest, AHiddenOrUnknownWindowIsPinnedButNeverMoved) {
  // One value drives both rounds: false adds a hidden window whose state can be read, true adds a
  // shown window whose state cannot.
  for (bool visibility_fails : {false, true}) {
    desktops = {};
    // The pin has to fail, since a pinned window is not moved anyway and the test would prove
    // nothing. With the desktops set below, a window known to be visible would be moved to desktop
    // 2.
    desktops.fail = {"pin_to_all_desktops"};
    desktops.windows[kOverlay].desktop = 1;
    desktops.windows[kOtherApp].desktop = 2;
    desktops.current_desktop = 2;
    desktops.active = kOtherApp;
    // A window whose visibility cannot be read may well be shown.
    fake::FakeWindow& overlay = add("overlay", kOverlay, visibility_fails);
    overlay.fail_is_visible = visibility_fails;
    EXPECT_THAT(pass(), ElementsAre(pin_failed("overlay", "pin_to_all_desktops failed")));
    EXPECT_THAT(desktops.writes, IsEmpty());
    EXPECT_EQ(desktops.windows[kOverlay].desktop, 1u);
  }
}

// Only the native steps need a handle. The all-workspaces flag goes through the window object and
// is still set, while the desktop service is not even asked for.
TEST_F(PinningTest, AWindowWithoutNativeHandleIsSkippedSilently) {
  fake::FakeWindow& widget = add("ambient-widget", std::nullopt, true);
  add("overlay", std::nullopt, false);
  EXPECT_THAT(pass(), IsEmpty());
  EXPECT_EQ(source_asked, 0);
  EXPECT_TRUE(widget.all_workspaces);
}

// The visible widget logs a failure for its pin and one for its move. The hidden overlay has no
// move step, so it logs the pin alone.
TEST_F(PinningTest, WithoutDesktopServiceEveryWindowLogsAndThePassGoesOn) {
  // The quotes in this text reach the log unchanged, and the parser keeps them because it takes
  // the error up to the line's end.
  source_error = "cannot open X display \":9\"";
  add("ambient-widget", kWidget, true);
  add("overlay", kOverlay, false);
  EXPECT_THAT(pass(), ElementsAre(pin_failed("ambient-widget", *source_error),
                                  move_failed("ambient-widget", *source_error),
                                  pin_failed("overlay", *source_error)));
}

// Fixes the order of the log: flag, pin, then move for the widget, and after that the same steps
// for the overlay. The focus model fails as well, yet adds no line.
TEST_F(PinningTest, EveryFailureOfBothWindowsIsLoggedInOrder) {
  desktops.fail = {"pin_to_all_desktops", "is_on_current_desktop", "is_non_activating"};
  add("ambient-widget", kWidget, true).fail_all_workspaces = true;
  add("overlay", kOverlay, true);
  const std::string refused = "all workspaces refused";
  EXPECT_THAT(pass(),
              ElementsAre(LogLine{std::string(kLogTarget), "set_visible_on_all_workspaces", "ambient-widget", refused},
                          pin_failed("ambient-widget", "pin_to_all_desktops failed"),
                          move_failed("ambient-widget", "is_on_current_desktop failed"),
                          pin_failed("overlay", "pin_to_all_desktops failed"),
                          move_failed("overlay", "is_on_current_desktop failed")));
}

// The keeper, driven by a sleep that records and ends the loop after
// `cycles` periods.
struct RecordingSleep {
  // Not owned; it must outlive the loop that calls this sleep.
  fake::FakeApp* app;
  int cycles;
  std::vector<std::chrono::milliseconds> periods;
  std::vector<size_t> queued_before_each_sleep;

  // Returning false ends the loop. With cycles at 3, calls one to three answer true and the fourth
  // false, so four periods are recorded for three passes.
  bool operator()(std::chrono::milliseconds period) {
    periods.push_back(period);
    queued_before_each_sleep.push_back(app->queued_tasks());
    return static_cast<int>(periods.size()) <= cycles;
  }
};

TEST(KeeperTest, PostsOnePassToTheMainThreadAfterEachPeriod) {
  fake::FakeApp app;
  RecordingSleep sleep{&app, 3, {}, {}};
  std::vector<std::thread::id> pass_threads;
  // Passed by reference, because a copied functor would collect its records in the copy and leave
  // the local object empty.
  KeeperHooks hooks{std::ref(sleep), [&](shell::App&) { pass_threads.push_back(std::this_thread::get_id()); }};
  // A separate thread makes the thread ids below meaningful. It is joined before the queue is
  // drained, so every post has been made by then.
  std::thread keeper([&] { all_desktops_keeper_loop(app, hooks); });
  keeper.join();

  using std::chrono::milliseconds;
  EXPECT_THAT(sleep.periods, ElementsAre(milliseconds(350), milliseconds(350), milliseconds(350), milliseconds(350)));
  // The first pass comes only after a full period, and the keeper never
  // waits for a pass to run.
  EXPECT_THAT(sleep.queued_before_each_sleep, ElementsAre(0u, 1u, 2u, 3u));
  // No pass has run on the keeper's thread; the three wait in the queue until this thread drains
  // them.
  EXPECT_THAT(pass_threads, IsEmpty());
  EXPECT_EQ(app.drain_tasks(), 3u);
  EXPECT_THAT(pass_threads, ElementsAre(std::this_thread::get_id(), std::this_thread::get_id(),
                                        std::this_thread::get_id()));
}

// With the main loop gone each post fails. Four recorded periods show that the keeper went on
// regardless, and the empty queue shows that nothing was accepted.
TEST(KeeperTest, AFailingPostIsIgnoredAndTheLoopGoesOn) {
  fake::FakeApp app;
  app.loop_gone = true;
  RecordingSleep sleep{&app, 3, {}, {}};
  int passes = 0;
  std::thread keeper([&] { all_desktops_keeper_loop(app, KeeperHooks{std::ref(sleep), [&](shell::App&) { ++passes; }}); });
  keeper.join();
  EXPECT_EQ(sleep.periods.size(), 4u);
  EXPECT_EQ(app.drain_tasks(), 0u);
  EXPECT_EQ(passes, 0);
}

TEST(KeeperTest, RunsOnItsOwnNamedThread) {
  fake::FakeApp app;
  // Shared: the detached thread may still be leaving set_value when the
  // test ends.
  auto name = std::make_shared<std::promise<std::string>>();
  auto named = name->get_future();
  spawn_keeper(app, KeeperHooks{[name](std::chrono::milliseconds) {
                                  // Sixteen bytes hold the longest thread name the system keeps,
                                  // with its terminator.
                                  char buffer[16] = {};
                                  pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                                  name->set_value(buffer);
                                  // Ends the loop at its first sleep. A second round would set the
                                  // same promise again, which throws.
                                  return false;
                                },
                                [](shell::App&) {}});
  // The OS keeps 15 bytes of the name.
  EXPECT_EQ(named.get(), std::string(kKeeperThreadName).substr(0, 15));
}

}  // namespace
}  // namespace tolvek::all_desktops
