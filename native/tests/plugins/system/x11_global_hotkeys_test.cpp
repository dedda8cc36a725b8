// Global hotkeys against a real X server started here; keys are typed
// through XTEST on a second connection, which also plays the other
// application. Skipped when Xvfb is not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../platform/test_processes.h"
#include "platform/global_hotkeys.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_support.h"
#include "plugins/accelerator.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace tolvek::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::ChildProcess;
using testing_support::eventually;
using Seen = std::pair<HotkeyId, HotkeyState>;

Hotkey hotkey(const char* text) { return *plugins::parse_accelerator(text); }

class X11GlobalHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string number =
        server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}, true);
    ASSERT_FALSE(number.empty()) << server_.problem;
    display_ = ":" + number;
    peer_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(peer_, nullptr);
    x11::watch_errors(peer_);
    auto opened = make_x11_global_hotkeys(
        [this](HotkeyId id, HotkeyState state) {
          std::lock_guard lock(mutex_);
          seen_.emplace_back(id, state);
        },
        display_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    hotkeys_ = std::move(*opened);
  }

  void TearDown() override {
    hotkeys_.reset();
    if (peer_ != nullptr) {
      x11::unwatch_errors(peer_);
      XCloseDisplay(peer_);
    }
  }

  KeyCode code(KeySym keysym) { return XKeysymToKeycode(peer_, keysym); }

  // Types on the peer connection: + presses, - releases.
  void keys(std::initializer_list<std::pair<char, KeySym>> strokes) {
    for (const auto& [direction, keysym] : strokes) XTestFakeKeyEvent(peer_, code(keysym), direction == '+', 0);
    XSync(peer_, False);
  }
  void raw_key(KeyCode keycode, bool down) {
    XTestFakeKeyEvent(peer_, keycode, down, 0);
    XSync(peer_, False);
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits until `count` events arrived, then a round trip more so that a
  // stray extra event would be there too.
  std::vector<Seen> seen_after(size_t count) {
    EXPECT_TRUE(eventually([&] { return seen().size() >= count; })) << "only " << seen().size() << " events";
    (void)hotkeys_->grab(999, hotkey("Ctrl+Alt+F12"));
    hotkeys_->release(999);
    return seen();
  }

  ChildProcess server_;
  std::string display_;
  Display* peer_ = nullptr;
  std::unique_ptr<GlobalHotkeys> hotkeys_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

TEST_F(X11GlobalHotkeysTest, PressAndReleaseOfTheCombinationAreReported) {
  ASSERT_TRUE(hotkeys_->grab(7, hotkey("Ctrl+Shift+K")));
  keys({{'+', XK_k}, {'-', XK_k}});  // without its modifiers: not ours
  keys({{'+', XK_Control_L}, {'+', XK_Shift_L}, {'+', XK_k}, {'-', XK_k}, {'-', XK_Shift_L}, {'-', XK_Control_L}});
  EXPECT_THAT(seen_after(2), ElementsAre(Seen{7, HotkeyState::Pressed}, Seen{7, HotkeyState::Released}));
}

TEST_F(X11GlobalHotkeysTest, AHeldKeyGivesOnePressAndOneReleaseEvenWhenTheModifiersGoFirst) {
  ASSERT_TRUE(hotkeys_->grab(3, hotkey("Ctrl+Alt+D")));
  keys({{'+', XK_Control_L}, {'+', XK_Alt_L}, {'+', XK_d}});
  // Held past the keyboard's repeat delay, the server repeats the key; a
  // press of a key that is down is a repeat too.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  keys({{'+', XK_d}});
  keys({{'-', XK_Alt_L}, {'-', XK_Control_L}, {'-', XK_d}});
  EXPECT_THAT(seen_after(2), ElementsAre(Seen{3, HotkeyState::Pressed}, Seen{3, HotkeyState::Released}));
}

TEST_F(X11GlobalHotkeysTest, AnotherCombinationPressedWhileOneIsHeldLosesNeitherRelease) {
  ASSERT_TRUE(hotkeys_->grab(1, hotkey("Ctrl+Shift+Space")));
  ASSERT_TRUE(hotkeys_->grab(2, hotkey("Ctrl+Shift+K")));
  // Push-to-talk held, another shortcut of the application tapped meanwhile.
  keys({{'+', XK_Control_L}, {'+', XK_Shift_L}, {'+', XK_space}, {'+', XK_k}, {'-', XK_k}, {'-', XK_space}});
  keys({{'-', XK_Shift_L}, {'-', XK_Control_L}});
  EXPECT_THAT(seen_after(4), ElementsAre(Seen{1, HotkeyState::Pressed}, Seen{2, HotkeyState::Pressed},
                                         Seen{2, HotkeyState::Released}, Seen{1, HotkeyState::Released}));
}

TEST_F(X11GlobalHotkeysTest, TheCombinationHoldsWithCapsLockAndNumLockOn) {
  ASSERT_TRUE(hotkeys_->grab(1, hotkey("Ctrl+Shift+Space")));
  keys({{'+', XK_Caps_Lock}, {'-', XK_Caps_Lock}, {'+', XK_Num_Lock}, {'-', XK_Num_Lock}});
  keys({{'+', XK_Control_L},
        {'+', XK_Shift_L},
        {'+', XK_space},
        {'-', XK_space},
        {'-', XK_Shift_L},
        {'-', XK_Control_L}});
  EXPECT_THAT(seen_after(2), ElementsAre(Seen{1, HotkeyState::Pressed}, Seen{1, HotkeyState::Released}));
}

TEST_F(X11GlobalHotkeysTest, ACombinationAnotherClientHoldsIsRefusedAndNothingIsKept) {
  XGrabKey(peer_, code(XK_m), ControlMask | ShiftMask, DefaultRootWindow(peer_), False, GrabModeAsync, GrabModeAsync);
  XSync(peer_, False);
  ASSERT_EQ(x11::take_error(peer_), std::nullopt);

  const auto refused = hotkeys_->grab(2, hotkey("Ctrl+Shift+M"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "combinaison déjà utilisée par une autre application");

  // The other client keeps its grab, and none of our lock variants stayed:
  // once it lets go, the combination is free for us.
  XUngrabKey(peer_, code(XK_m), ControlMask | ShiftMask, DefaultRootWindow(peer_));
  XSync(peer_, False);
  EXPECT_TRUE(hotkeys_->grab(2, hotkey("Ctrl+Shift+M")));
}

TEST_F(X11GlobalHotkeysTest, ReleasingGivesTheCombinationBackToOtherClients) {
  ASSERT_TRUE(hotkeys_->grab(5, hotkey("F5")));
  XGrabKey(peer_, code(XK_F5), LockMask, DefaultRootWindow(peer_), False, GrabModeAsync, GrabModeAsync);
  XSync(peer_, False);
  EXPECT_THAT(x11::take_error(peer_).value_or(""), HasSubstr("BadAccess"));

  hotkeys_->release(5);
  XGrabKey(peer_, code(XK_F5), LockMask, DefaultRootWindow(peer_), False, GrabModeAsync, GrabModeAsync);
  XSync(peer_, False);
  EXPECT_EQ(x11::take_error(peer_), std::nullopt);
}

TEST_F(X11GlobalHotkeysTest, AMappingAnnouncedAgainUnchangedLosesNoPress) {
  ASSERT_TRUE(hotkeys_->grab(2, hotkey("Ctrl+G")));
  const KeyCode g = code(XK_g);
  int per_code = 0;
  KeySym* current = XGetKeyboardMapping(peer_, g, 1, &per_code);
  ASSERT_NE(current, nullptr);
  constexpr size_t kRounds = 20;
  for (size_t round = 0; round < kRounds; ++round) {
    // What a keyboard that takes over from another announces: the same keys.
    XChangeKeyboardMapping(peer_, g, per_code, current, 1);
    keys({{'+', XK_Control_L}, {'+', XK_g}, {'-', XK_g}, {'-', XK_Control_L}});
  }
  XFree(current);
  EXPECT_EQ(seen_after(2 * kRounds).size(), 2 * kRounds);
}

TEST_F(X11GlobalHotkeysTest, TheGrabFollowsTheKeyWhenTheLayoutMovesIt) {
  ASSERT_TRUE(hotkeys_->grab(4, hotkey("Ctrl+J")));
  const KeyCode old_j = code(XK_j);
  const KeyCode old_q = code(XK_q);
  // "j" moves to the key that typed "q", which now types nothing else.
  KeySym j = XK_j, nothing = NoSymbol;
  XChangeKeyboardMapping(peer_, old_q, 1, &j, 1);
  XChangeKeyboardMapping(peer_, old_j, 1, &nothing, 1);
  XSync(peer_, False);

  const KeyCode control = code(XK_Control_L);
  // Our connection handles the mapping change on its own thread: press
  // until it has.
  ASSERT_TRUE(eventually([&] {
    raw_key(control, true);
    raw_key(old_q, true);
    raw_key(old_q, false);
    raw_key(control, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !seen().empty();
  }));
  // The last round's release may still be on its way: count once all is in.
  const size_t before = seen_after(1).size();
  raw_key(control, true);
  raw_key(old_j, true);
  raw_key(old_j, false);
  raw_key(control, false);
  const auto after = seen_after(before);
  EXPECT_EQ(after.size(), before) << "the old key still triggers the combination";
  EXPECT_EQ(after.front(), (Seen{4, HotkeyState::Pressed}));
}

TEST_F(X11GlobalHotkeysTest, AKeyHeldWhileTheLayoutMovesTheGrabStillGivesItsRelease) {
  ASSERT_TRUE(hotkeys_->grab(4, hotkey("Ctrl+J")));
  const KeyCode old_j = code(XK_j);
  const KeyCode old_q = code(XK_q);
  const KeyCode control = code(XK_Control_L);
  raw_key(control, true);
  raw_key(old_j, true);
  ASSERT_THAT(seen_after(1), ElementsAre(Seen{4, HotkeyState::Pressed}));

  // Push-to-talk held down while the layout changes under it.
  KeySym j = XK_j, nothing = NoSymbol;
  XChangeKeyboardMapping(peer_, old_q, 1, &j, 1);
  XChangeKeyboardMapping(peer_, old_j, 1, &nothing, 1);
  XSync(peer_, False);
  (void)seen_after(1);  // the mapping change is handled

  raw_key(old_j, false);
  raw_key(control, false);
  EXPECT_THAT(seen_after(2), ElementsAre(Seen{4, HotkeyState::Pressed}, Seen{4, HotkeyState::Released}));
}

TEST_F(X11GlobalHotkeysTest, AKeyThatIsNotOnTheLayoutIsRefused) {
  const auto refused = hotkeys_->grab(6, hotkey("Ctrl+Ж"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "touche absente de la disposition actuelle du clavier");
}

}  // namespace
}  // namespace tolvek::platform
