// Against a real X server and window manager, started here; skipped when the
// programs are not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/linux/backends.h"
#include "platform/virtual_desktops.h"
#include "test_processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

// After the X headers: it takes their Status away.
#include "window_manager.h"

namespace tolvek::platform {
namespace {

using ::testing::ElementsAre;
using testing_support::eventually;

// Two clients share one server: x_, on which the test creates windows and reads properties back,
// and the connection behind desktops_, the object under test. Reading through x_ shows what really
// reached the server. The two connections are not ordered against each other, so most checks that
// cross from one to the other poll with eventually.
class XDesktopTest : public ::testing::Test {
 protected:
  // Each step needs the one before it: the window manager is given the bus address and the display
  // number, and desktops_ is opened only once the manager has published its desktops. A skip or a
  // failed ASSERT here leaves the later members unset, and TearDown still runs.
  void SetUp() override {
    for (const char* program : {"Xvfb", "xfwm4", "dbus-daemon"}) {
      if (!testing_support::installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    // The window manager reads its settings over a session bus.
    const std::string bus = bus_.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true);
    ASSERT_FALSE(bus.empty()) << bus_.problem;
    // With -displayfd 1 the server picks a free display itself and prints its number on standard
    // output, which start() hands back. A printed 5 makes the display name ":5", so parallel runs
    // do not collide.
    const std::string number =
        server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, true);
    ASSERT_FALSE(number.empty()) << server_.problem;
    display_name_ = ":" + number;
    // Without first_line, start() answers "ok" as soon as the process is spawned, which says
    // nothing of readiness. Hence the two waits that follow, for the manager's announcement and
    // then for its desktop count.
    ASSERT_FALSE(wm_.start({"xfwm4", "--compositor=off", "--sm-client-disable"},
                           {"DISPLAY=" + display_name_, "DBUS_SESSION_BUS_ADDRESS=" + bus}, false)
                     .empty())
        << wm_.problem;
    ASSERT_TRUE(testing_support::window_manager_runs(display_name_)) << "the window manager did not start";
    x_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(x_, nullptr);
    root_ = DefaultRootWindow(x_);
    ASSERT_TRUE(eventually([&] { return !cardinals(root_, "_NET_NUMBER_OF_DESKTOPS").empty(); }));
    auto opened = make_x11_virtual_desktops(display_name_.c_str());
    ASSERT_TRUE(opened.ok()) << opened.error();
    desktops_ = std::move(opened.value());
  }

  void TearDown() override {
    // Both connections close while the server still runs, since Xlib ends the whole process when
    // it loses a server it is talking to. x_ is null after a skipped or failed SetUp, and stop()
    // does nothing for a child that never started.
    desktops_.reset();
    if (x_ != nullptr) XCloseDisplay(x_);
    wm_.stop();
    server_.stop();
    bus_.stop();
  }

  Atom atom(const char* name) { return XInternAtom(x_, name, False); }

  // A property as another client sees it, straight from the server.
  std::vector<unsigned long> cardinals(Window window, const char* name) {
    XSync(x_, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // AnyPropertyType lets one reader serve numbers, atoms and WM_STATE alike. The length counts
    // 32-bit units, so at most 64 items come back. A property that is not set still gives Success,
    // but with format 0, and so ends as an empty vector.
    if (XGetWindowProperty(x_, window, atom(name), 0, 64, False, AnyPropertyType, &type, &format, &count, &remaining,
                           &data) == Success &&
        format == 32) {
      // Xlib delivers format 32 items as longs, 64 bits wide on a 64-bit system. The mask keeps
      // the low half, so a value of 0xFFFFFFFF that arrives sign-extended as -1 still compares
      // equal to 0xFFFFFFFF.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) values.push_back(items[i] & 0xFFFFFFFFul);
    }
    if (data != nullptr) XFree(data);
    return values;
  }

  bool has(Window window, const char* property, const char* value) {
    for (unsigned long item : cardinals(window, property))
      if (item == atom(value)) return true;
    return false;
  }

  // Desktop 0 is a real desktop, so a missing property must stay distinct from it: nullopt, not 0.
  std::optional<unsigned long> desktop(Window window) {
    auto values = cardinals(window, "_NET_WM_DESKTOP");
    if (values.empty()) return std::nullopt;
    return values[0];
  }

  // A top-level window set up the way the toolkit sets its own up: it takes
  // input and offers WM_TAKE_FOCUS.
  Window create_window(bool map) {
    Window window = XCreateSimpleWindow(x_, root_, 10, 10, 120, 80, 0, 0, 0);
    Atom protocols[] = {atom("WM_DELETE_WINDOW"), atom("WM_TAKE_FOCUS")};
    XSetWMProtocols(x_, window, protocols, 2);
    set_input_hint(window, true);
    if (map) show(window);
    return window;
  }

  // Replaces the whole WM_HINTS property, so the input hint is the only one left set afterwards.
  void set_input_hint(Window window, bool input) {
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = input ? True : False;
    XSetWMHints(x_, window, &hints);
    XSync(x_, False);
  }

  // The manager writes WM_STATE when it takes a window over. Waiting for that and for a desktop
  // number means later requests meet a managed window.
  void show(Window window) {
    XMapWindow(x_, window);
    XSync(x_, False);
    ASSERT_TRUE(eventually([&] { return !cardinals(window, "WM_STATE").empty() && desktop(window).has_value(); }))
        << "not managed";
  }

  // What the toolkit does on hiding and showing again: withdraw, clear the
  // desktop and state it had, map.
  void hide_and_show_again(Window window) {
    // The properties may go only after the manager has let go of the window, shown by WM_STATE
    // being gone or Withdrawn. Deleted earlier, they could be written again by a manager still
    // handling the window.
    XUnmapWindow(x_, window);
    XSync(x_, False);
    ASSERT_TRUE(eventually([&] {
      auto state = cardinals(window, "WM_STATE");
      return state.empty() || state[0] == WithdrawnState;
    }));
    XDeleteProperty(x_, window, atom("_NET_WM_DESKTOP"));
    XDeleteProperty(x_, window, atom("_NET_WM_STATE"));
    show(window);
  }

  // Requests to a window manager go to the root window with these two masks, whichever window they
  // concern; the event's own window field names the target. The message has room for five longs,
  // so data must not hold more.
  void send_to_wm(Window window, const char* message, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(message);
    event.xclient.format = 32;
    int i = 0;
    for (long item : data) event.xclient.data.l[i++] = item;
    XSendEvent(x_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(x_, False);
  }

  // Both marks are required. A window without a desktop property gives nullopt, which equals no
  // desktop number, so it counts as not pinned.
  bool pinned(Window window) {
    return desktop(window) == kEveryDesktop && has(window, "_NET_WM_STATE", "_NET_WM_STATE_STICKY");
  }

  testing_support::ChildProcess bus_, server_, wm_;
  std::string display_name_;
  Display* x_ = nullptr;
  Window root_ = 0;
  std::unique_ptr<VirtualDesktops> desktops_;
};

TEST_F(XDesktopTest, PinsAShownWindowAndRepairsItAfterEachMap) {
  Window window = create_window(true);
  ASSERT_TRUE(desktops_->pin_to_all_desktops(window).ok());
  ASSERT_TRUE(eventually([&] { return pinned(window); }));
  auto on_current = desktops_->is_on_current_desktop(window);
  ASSERT_TRUE(on_current.ok()) << on_current.error();
  EXPECT_TRUE(*on_current);

  // Each round deletes the desktop and state properties, so the pin has to be made anew. The
  // second round shows that the repair works more than once.
  for (int round = 0; round < 2; ++round) {
    hide_and_show_again(window);
    // The keeper's passes bring it back.
    EXPECT_TRUE(eventually([&] { return desktops_->pin_to_all_desktops(window).ok() && pinned(window); }))
        << "round " << round;
  }
}

// The checks before show() do not poll: the properties must already be on the server when
// pin_to_all_desktops returns, though x_ is a different connection.
TEST_F(XDesktopTest, AWindowPinnedWhileHiddenIsOnEveryDesktopWhenShown) {
  Window window = create_window(false);
  ASSERT_TRUE(desktops_->pin_to_all_desktops(window).ok());
  // A withdrawn window carries the request itself, at once.
  EXPECT_EQ(desktop(window), kEveryDesktop);
  EXPECT_TRUE(has(window, "_NET_WM_STATE", "_NET_WM_STATE_STICKY"));
  show(window);
  EXPECT_TRUE(eventually([&] { return pinned(window); }));
}

TEST_F(XDesktopTest, ASteadyPassWritesNothing) {
  Window window = create_window(true);
  ASSERT_TRUE(eventually([&] {
    return desktops_->pin_to_all_desktops(window).ok() && desktops_->make_non_activating(window).ok() && pinned(window);
  }));
  // Let the window manager's own answers to those requests come in.
  ASSERT_TRUE(eventually([&] { return *desktops_->is_non_activating(window) && pinned(window); }));
  // Polling can wait for something to happen, not for nothing more to happen, so a fixed pause
  // lets late writes land before recording starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // Property events are asked for only now, and those already queued are thrown away. What the
  // queue holds after the passes therefore dates from the passes.
  XSelectInput(x_, window, PropertyChangeMask);
  XSync(x_, False);
  while (XPending(x_) > 0) {
    XEvent discarded;
    XNextEvent(x_, &discarded);
  }
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_TRUE(desktops_->pin_to_all_desktops(window).ok());
    auto already = desktops_->is_non_activating(window);
    ASSERT_TRUE(already.ok());
    EXPECT_TRUE(*already);
  }
  // Whatever our connection wrote has reached this one by now.
  XSync(x_, False);
  std::vector<std::string> changed;
  while (XPending(x_) > 0) {
    XEvent event;
    XNextEvent(x_, &event);
    if (event.type != PropertyNotify) continue;
    char* name = XGetAtomName(x_, event.xproperty.atom);
    const std::string property(name);
    XFree(name);
    // Only changes to these three properties count against the passes; a change to another one is
    // ignored.
    if (property == "_NET_WM_DESKTOP" || property == "WM_HINTS" || property == "WM_PROTOCOLS")
      changed.push_back(property);
  }
  EXPECT_THAT(changed, ::testing::IsEmpty());
}

TEST_F(XDesktopTest, FollowsTheActiveWindowToItsDesktop) {
  Window widget = create_window(true);
  Window other = create_window(true);
  // The user goes to desktop 1 and works in the other application there.
  send_to_wm(other, "_NET_WM_DESKTOP", {1, 2});
  ASSERT_TRUE(eventually([&] { return desktop(other) == 1u; }));
  send_to_wm(root_, "_NET_CURRENT_DESKTOP", {1, CurrentTime});
  ASSERT_TRUE(eventually([&] { return cardinals(root_, "_NET_CURRENT_DESKTOP") == std::vector<unsigned long>{1}; }));
  send_to_wm(other, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
  // Our connection learns of each change from the server's notifications.
  ASSERT_TRUE(eventually([&] {
    auto active = desktops_->active_window();
    // An ok result may still hold no window, so the comparison is with an optional.
    return active.ok() && *active == std::optional<NativeWindow>(other);
  }));

  auto on_current = desktops_->is_on_current_desktop(widget);
  ASSERT_TRUE(on_current.ok()) << on_current.error();
  EXPECT_FALSE(*on_current);
  auto target = desktops_->desktop_of(other);
  ASSERT_TRUE(target.ok()) << target.error();
  EXPECT_EQ(*target, 1u);

  ASSERT_TRUE(desktops_->move_to_desktop(widget, *target).ok());
  // The move is awaited twice: first on the server through x_, then in the answer of desktops_,
  // which may learn of it later.
  EXPECT_TRUE(eventually([&] { return desktop(widget) == 1u; }));
  EXPECT_TRUE(eventually([&] {
    auto now = desktops_->is_on_current_desktop(widget);
    return now.ok() && *now;
  }));
}

TEST_F(XDesktopTest, NonActivatingTakesNoInputAndOffersNoFocus) {
  Window widget = create_window(true);
  auto before = desktops_->is_non_activating(widget);
  ASSERT_TRUE(before.ok()) << before.error();
  EXPECT_FALSE(*before);

  ASSERT_TRUE(desktops_->make_non_activating(widget).ok());
  XWMHints* hints = XGetWMHints(x_, widget);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input);
  XFree(hints);
  // Only WM_TAKE_FOCUS is taken out; WM_DELETE_WINDOW has to survive, or the window could no
  // longer be asked to close.
  EXPECT_THAT(cardinals(widget, "WM_PROTOCOLS"), ElementsAre(atom("WM_DELETE_WINDOW")));
  EXPECT_TRUE(*desktops_->is_non_activating(widget));

  // The toolkit writes its hints again when it shows the window.
  set_input_hint(widget, true);
  EXPECT_TRUE(eventually([&] { return !*desktops_->is_non_activating(widget); }));
}

TEST_F(XDesktopTest, AVanishedWindowGivesErrorsNotACrash) {
  Window window = create_window(true);
  ASSERT_TRUE(desktops_->pin_to_all_desktops(window).ok());
  XDestroyWindow(x_, window);
  XSync(x_, False);
  // Once the first call reports the loss, the others are checked without polling.
  EXPECT_TRUE(eventually([&] { return !desktops_->pin_to_all_desktops(window).ok(); }));
  EXPECT_FALSE(desktops_->is_on_current_desktop(window).ok());
  EXPECT_FALSE(desktops_->desktop_of(window).ok());
  EXPECT_FALSE(desktops_->move_to_desktop(window, 0).ok());
  EXPECT_FALSE(desktops_->make_non_activating(window).ok());
  // An id no client here created. Xlib's default error handler would end the process on BadWindow,
  // so the error has to come back as a Status that names it.
  Status never_existed = desktops_->pin_to_all_desktops(0x3fffff0);
  ASSERT_FALSE(never_existed.ok());
  EXPECT_THAT(never_existed.error(), ::testing::HasSubstr("BadWindow"));
}

// Outside the fixture, as it needs none of the helper programs and so is not skipped without them.
TEST(XDesktopOpenTest, AnUnreachableDisplayIsAnError) {
  auto opened = make_x11_virtual_desktops(":4095");
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error(), ::testing::HasSubstr(":4095"));
}

}  // namespace
}  // namespace tolvek::platform
