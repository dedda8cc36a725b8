// The clipboard and keyboard facilities against a real X server started
// here, with other clients as separate processes; skipped when the programs
// are not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../platform/test_processes.h"
#include "injector/inject.h"
#include "injector/paste.h"
#include "platform/clipboard.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/input_simulation.h"
#include "platform/linux/backends.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#undef Status

// After the X headers: it takes their Status away.
#include "../platform/window_manager.h"

namespace tolvek::platform {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::installed;

struct Ran {
  int exit_code = -1;
  std::string out;
};

class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string number =
        server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, true);
    ASSERT_FALSE(number.empty()) << server_.problem;
    display_ = ":" + number;
  }

  void TearDown() override { server_.stop(); }

  // Runs a program to its end on our display.
  Ran run(std::vector<std::string> argv) {
    std::vector<gchar*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    gchar** env = g_environ_setenv(g_get_environ(), "DISPLAY", display_.c_str(), TRUE);
    gchar* out = nullptr;
    gint status = 0;
    Ran ran;
    if (g_spawn_sync(nullptr, args.data(), env,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out,
                     nullptr, &status, nullptr)) {
      ran.out = out != nullptr ? std::string(out) : "";
      ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    g_free(out);
    g_strfreev(env);
    return ran;
  }

  // What another client reads for `target`, bytes exact.
  Ran fetch(const std::string& target) {
    const std::string file = scratch("fetched");
    Ran ran = run({"sh", "-c", std::string(TOLVEK_CLIPBOARD_PEER) + " get '" + target + "' > " + file});
    gchar* data = nullptr;
    gsize length = 0;
    if (g_file_get_contents(file.c_str(), &data, &length, nullptr)) ran.out.assign(data, length);
    g_free(data);
    return ran;
  }

  std::vector<std::string> targets() {
    std::vector<std::string> names;
    std::string all = run({TOLVEK_CLIPBOARD_PEER, "targets"}).out;
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      names.push_back(all.substr(start, end - start));
    }
    return names;
  }

  // Another client that owns the clipboard with the given representations.
  void other_client_owns(ChildProcess& peer, const std::vector<std::pair<std::string, std::string>>& items) {
    std::vector<std::string> argv = {TOLVEK_CLIPBOARD_PEER, "own"};
    for (const auto& [target, bytes] : items) {
      const std::string file = scratch(std::to_string(argv.size()));
      ASSERT_TRUE(g_file_set_contents(file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
      argv.push_back(target + "=" + file);
    }
    ASSERT_EQ(peer.start(argv, {"DISPLAY=" + display_}, true), "owned") << peer.problem;
  }

  std::string scratch(const std::string& name) {
    if (dir_.empty()) {
      gchar* made = g_dir_make_tmp("tolvek-x11-XXXXXX", nullptr);
      dir_ = made;
      g_free(made);
    }
    return dir_ + "/" + name;
  }

  std::unique_ptr<Clipboard> opened_clipboard() {
    auto clipboard = make_x11_clipboard(display_.c_str());
    Status opened = clipboard->open();
    EXPECT_TRUE(opened) << opened.error();
    return clipboard;
  }

  ChildProcess server_;
  std::string display_;
  std::string dir_;
};

const std::string kText = "Patient âgé de 52 ans, fièvre à 39 °C, SpO₂ 97 %.";

TEST_F(XServerTest, ServesItsTextUnderEveryTextTarget) {
  auto clipboard = opened_clipboard();
  ASSERT_TRUE(clipboard->set_text(kText));

  const std::vector<std::string> offered = targets();
  for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"}) {
    EXPECT_THAT(offered, Contains(target));
  }
  // Asking what the clipboard offers is not reading the text.
  EXPECT_EQ(clipboard->wait_for_fetch(std::chrono::milliseconds(0)), FetchState::Waiting);

  EXPECT_EQ(fetch("UTF8_STRING").out, kText);
  // Nothing has the focus here: a client that reads the text (a clipboard
  // manager does at once) is not the application that pastes it.
  EXPECT_EQ(clipboard->wait_for_fetch(std::chrono::milliseconds(0)), FetchState::Waiting);
  EXPECT_EQ(fetch("text/plain;charset=utf-8").out, kText);
  // ISO 8859-1 for the old clients; what it lacks becomes "?".
  EXPECT_EQ(fetch("STRING").out,
            "Patient \xE2g\xE9 de 52 ans, fi\xE8vre \xE0 39 \xB0"
            "C, SpO? 97 %.");
  EXPECT_EQ(fetch("image/png").exit_code, 1);
}

TEST_F(XServerTest, PutsBackATextAndAnImageByteForByte) {
  const std::string image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x00", 18);
  ChildProcess peer;
  other_client_owns(peer, {{"UTF8_STRING", "ordonnance du matin"}, {"image/png", image}});

  auto clipboard = opened_clipboard();
  auto saved = clipboard->snapshot();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_THAT(*saved, ElementsAre(ClipboardItem{"UTF8_STRING", "UTF8_STRING", 8, "ordonnance du matin"},
                                  ClipboardItem{"image/png", "image/png", 8, image}));

  ASSERT_TRUE(clipboard->set_text(kText));
  EXPECT_EQ(fetch("UTF8_STRING").out, kText);
  auto restored = clipboard->restore(*saved);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(*restored, RestoreOutcome::Restored);

  EXPECT_THAT(targets(), ElementsAre("TARGETS", "TIMESTAMP", "SAVE_TARGETS", "UTF8_STRING", "image/png"));
  EXPECT_EQ(fetch("UTF8_STRING").out, "ordonnance du matin");
  EXPECT_EQ(fetch("image/png").out, image);
}

TEST_F(XServerTest, LargeDataGoesInPiecesBothWays) {
  std::string large;
  while (large.size() < 3 * 1024 * 1024) large += kText + "\n";
  auto serving = opened_clipboard();
  ASSERT_TRUE(serving->set_text(large));

  const Ran other = fetch("UTF8_STRING");
  EXPECT_EQ(other.exit_code, 0);
  EXPECT_EQ(other.out.size(), large.size());
  EXPECT_TRUE(other.out == large);

  // Our own reading side, from another connection.
  auto reading = opened_clipboard();
  auto saved = reading->snapshot();
  ASSERT_TRUE(saved) << saved.error();
  auto utf8 = std::find_if(saved->begin(), saved->end(), [](const auto& item) { return item.target == "UTF8_STRING"; });
  ASSERT_NE(utf8, saved->end());
  EXPECT_EQ(utf8->bytes.size(), large.size());
  EXPECT_TRUE(utf8->bytes == large);
}

TEST_F(XServerTest, ANewerOwnerKeepsTheClipboard) {
  auto clipboard = opened_clipboard();
  ChildProcess first;
  other_client_owns(first, {{"UTF8_STRING", "avant"}});
  auto saved = clipboard->snapshot();
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(clipboard->set_text(kText));

  ChildProcess newer;
  other_client_owns(newer, {{"UTF8_STRING", "copié pendant le collage"}});
  EXPECT_EQ(clipboard->wait_for_fetch(std::chrono::seconds(5)), FetchState::TakenOver);
  auto restored = clipboard->restore(*saved);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(*restored, RestoreOutcome::LeftToNewerOwner);
  EXPECT_EQ(fetch("UTF8_STRING").out, "copié pendant le collage");
}

TEST_F(XServerTest, AnEmptyClipboardIsEmptyAgain) {
  auto clipboard = opened_clipboard();
  auto saved = clipboard->snapshot();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_THAT(*saved, IsEmpty());
  ASSERT_TRUE(clipboard->set_text(kText));
  auto restored = clipboard->restore(*saved);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(fetch("UTF8_STRING").exit_code, 1) << "somebody still owns the clipboard";
}

TEST_F(XServerTest, AnOwnerThatNeverAnswersFailsTheSnapshot) {
  ChildProcess silent;
  ASSERT_EQ(silent.start({TOLVEK_CLIPBOARD_PEER, "hang"}, {"DISPLAY=" + display_}, true), "owned");
  auto clipboard = opened_clipboard();
  auto saved = clipboard->snapshot();
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), HasSubstr("ne répond pas"));
}

// A desktop with a window manager, a keyboard layout and a GTK window with
// the focus whose text is read back from a file.
class KeyboardTest : public XServerTest {
 protected:
  void SetUp() override {
    for (const char* program : {"xfwm4", "dbus-daemon", "setxkbmap"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string bus = bus_.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true);
    ASSERT_FALSE(bus.empty()) << bus_.problem;
    ASSERT_FALSE(wm_.start({"xfwm4", "--compositor=off", "--sm-client-disable"},
                           {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus}, false)
                     .empty());
    ASSERT_TRUE(testing_support::window_manager_runs(display_)) << "xfwm4 never managed the display";
    env_ = {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1"};
  }

  void TearDown() override {
    target_.stop();
    wm_.stop();
    bus_.stop();
    XServerTest::TearDown();
  }

  void use_layout(const std::vector<std::string>& layout) {
    std::vector<std::string> argv = {"setxkbmap", "-display", display_};
    argv.insert(argv.end(), layout.begin(), layout.end());
    ASSERT_EQ(run(argv).exit_code, 0);
  }

  // `paste_delay_ms`: how long after Ctrl+V the target reads the clipboard;
  // `after_file`: not before that file has content either.
  void start_target(int paste_delay_ms = 0, const std::string& after_file = "") {
    field_ = scratch("field");
    std::vector<std::string> argv = {TOLVEK_TEXT_TARGET};
    if (!after_file.empty()) argv.push_back("--paste-after=" + after_file);
    argv.insert(argv.end(), {field_, std::to_string(paste_delay_ms)});
    ASSERT_EQ(target_.start(argv, env_, true), "ready") << target_.problem;
  }

  injector::PasteReport paste(Clipboard& clipboard, const std::string& text,
                              std::chrono::milliseconds settle = std::chrono::milliseconds(80)) {
    injector::PasteServices services{clipboard, [&] { return make_xtest_input(display_.c_str()); },
                                     [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
    return injector::paste_with(services, text, settle);
  }

  std::string file_text(const std::string& file) {
    gchar* data = nullptr;
    gsize length = 0;
    std::string text;
    if (g_file_get_contents(file.c_str(), &data, &length, nullptr)) text.assign(data, length);
    g_free(data);
    return text;
  }

  std::string field() { return file_text(field_); }

  // How many keys of the current mapping give one of `keysyms`.
  int keys_giving(const std::vector<unsigned long>& keysyms) {
    Display* x = XOpenDisplay(display_.c_str());
    if (x == nullptr) return -1;
    int first = 0, last = 0, per_key = 0;
    XDisplayKeycodes(x, &first, &last);
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &per_key);
    int found = 0;
    for (int i = 0; i < (last - first + 1) * per_key; ++i) {
      if (std::find(keysyms.begin(), keysyms.end(), map[i]) != keysyms.end()) ++found;
    }
    XFree(map);
    XCloseDisplay(x);
    return found;
  }

  ChildProcess bus_, wm_, target_;
  std::vector<std::string> env_;
  std::string field_;
};

TEST_F(KeyboardTest, TypesFrenchTextOnAnAzertyLayout) {
  use_layout({"-layout", "fr"});
  start_target();
  // On the layout through Shift and AltGr levels, and off the layout ("₂",
  // "→") through a borrowed key.
  const std::string text = "é à ç ° € ù µ §\nSpO₂ → Ab1!";
  {
    auto input = make_xtest_input(display_.c_str());
    ASSERT_TRUE(input) << input.error();
    Status typed = (*input)->type_text(text);
    ASSERT_TRUE(typed) << typed.error();
  }
  EXPECT_TRUE(eventually([&] { return field() == text; })) << "field holds \"" << field() << "\"";
  EXPECT_EQ(keys_giving({0x1002082, 0x1002192}), 0) << "a borrowed key kept its meaning";
}

// The text comes out as written whatever the state of Caps Lock, and Caps
// Lock is left as the user set it.
TEST_F(KeyboardTest, TypesTheTextAsWrittenWhateverCapsLock) {
  use_layout({"-layout", "fr"});
  start_target();
  Display* x = XOpenDisplay(display_.c_str());
  ASSERT_NE(x, nullptr);
  const auto caps_locked = [&] {
    XkbStateRec state{};
    XkbGetState(x, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
  };
  std::string expected;
  for (const bool locked : {true, false}) {
    XkbLockModifiers(x, XkbUseCoreKbd, LockMask, locked ? LockMask : 0);
    XSync(x, False);
    const std::string text = "Patient Ab é É ";
    {
      auto input = make_xtest_input(display_.c_str());
      ASSERT_TRUE(input) << input.error();
      Status typed = (*input)->type_text(text);
      ASSERT_TRUE(typed) << typed.error();
    }
    expected += text;
    EXPECT_TRUE(eventually([&] { return field() == expected; }))
        << "Caps Lock " << locked << ": field holds \"" << field() << "\"";
    EXPECT_EQ(caps_locked(), locked);
  }
  XCloseDisplay(x);
}

TEST_F(KeyboardTest, PastesWithTheKeyTheLayoutGivesForV) {
  // On Dvorak the "v" is where QWERTY has ".": the key that says V on the
  // keyboard would send Ctrl+K.
  use_layout({"-layout", "us", "-variant", "dvorak"});
  start_target();
  auto clipboard = make_x11_clipboard(display_.c_str());
  const injector::PasteReport report = paste(*clipboard, kText);
  ASSERT_TRUE(report.status) << report.status.error();
  // A key typed after the paste lands after the text, once.
  auto input = make_xtest_input(display_.c_str());
  ASSERT_TRUE(input) << input.error();
  ASSERT_TRUE((*input)->type_text("#"));
  EXPECT_TRUE(eventually([&] { return field() == kText + "#"; })) << "field holds \"" << field() << "\"";
}

// Typed text when the paste is not possible, while the user still holds the
// push-to-talk's Ctrl: the letters would reach the field as Ctrl+letter.
TEST_F(KeyboardTest, TypedTextWaitsUntilTheUserLetsGoOfAModifier) {
  start_target();
  fake::FakeClipboard unavailable;
  unavailable.opens_allowed = 0;
  injector::PasteServices services{unavailable, [&] { return make_xtest_input(display_.c_str()); },
                                   [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
  auto user = make_xtest_input(display_.c_str());
  ASSERT_TRUE(user) << user.error();

  // Let go within the wait: the text comes after, as characters.
  ASSERT_TRUE((*user)->key_down(Key::control()));
  std::thread lets_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)(*user)->key_up(Key::control());
  });
  auto typed = injector::inject_with(services, "abc");
  lets_go.join();
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_TRUE(eventually([&] { return field() == "abc"; })) << "field holds \"" << field() << "\"";

  // Held for longer: nothing is typed and the failure says why.
  ASSERT_TRUE((*user)->key_down(Key::control()));
  typed = injector::inject_with(services, "def");
  ASSERT_TRUE((*user)->key_up(Key::control()));
  ASSERT_FALSE(typed);
  EXPECT_THAT(typed.error(), HasSubstr("MODIFIER_HELD: "));
  ASSERT_TRUE((*user)->type_text("#"));
  EXPECT_TRUE(eventually([&] { return field() == "abc#"; })) << "field holds \"" << field() << "\"";
}

TEST_F(KeyboardTest, AClipboardManagerThatReadsAtOnceLeavesTheTextToASlowTarget) {
  ChildProcess user, manager;
  other_client_owns(user, {{"UTF8_STRING", "ordonnance du matin"}});
  const std::string journal = scratch("manager");
  ASSERT_EQ(manager.start({TOLVEK_CLIPBOARD_PEER, "manager", journal}, {"DISPLAY=" + display_}, true), "managing")
      << manager.problem;
  // The target reads only after the manager has read, however late the
  // machine lets the manager run; the paste's own deadline is far enough
  // for that, so only a manager's read taken for the target's could end it
  // before the target's read.
  start_target(300, journal);

  auto clipboard = make_x11_clipboard(display_.c_str());
  const injector::PasteReport report = paste(*clipboard, kText, std::chrono::milliseconds(5000));
  ASSERT_TRUE(report.status) << report.status.error();
  EXPECT_THAT(file_text(journal), HasSubstr("copied " + kText + "\n")) << "the manager did not read the text";
  EXPECT_TRUE(eventually([&] { return field() == kText; })) << "field holds \"" << field() << "\"";
  EXPECT_EQ(fetch("UTF8_STRING").out, "ordonnance du matin");

  // At exit the user's text goes to the manager, which serves it after us.
  EXPECT_TRUE(clipboard->hand_over_to_manager());
  clipboard.reset();
  EXPECT_THAT(file_text(journal), HasSubstr("saved 1\n"));
  EXPECT_EQ(fetch("UTF8_STRING").out, "ordonnance du matin");
}

// The real clipboard of the display, whose restore fails.
class RestoreRefused final : public Clipboard {
 public:
  explicit RestoreRefused(std::unique_ptr<Clipboard> real) : real_(std::move(real)) {}
  Status open() override { return real_->open(); }
  void close() override { real_->close(); }
  Result<ClipboardContent> snapshot() override { return real_->snapshot(); }
  Status set_text(const std::string& utf8) override { return real_->set_text(utf8); }
  FetchState wait_for_fetch(std::chrono::milliseconds timeout) override { return real_->wait_for_fetch(timeout); }
  Result<RestoreOutcome> restore(const ClipboardContent&) override { return make_error("l'affichage ne répond plus"); }
  std::optional<uint32_t> owner_process() override { return real_->owner_process(); }
  Status serve(const ClipboardContent& content) override { return real_->serve(content); }
  bool hand_over_to_manager() override { return real_->hand_over_to_manager(); }

 private:
  std::unique_ptr<Clipboard> real_;
};

enum class Paste { TargetFetches, TargetNeverFetches, ManagerTakesOver, RestoreFails };

struct AnswerCase {
  const char* name;
  Paste paste;
  const char* delivery;
  bool restored;
  friend void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }
};

class PasteAnswerTest : public KeyboardTest, public ::testing::WithParamInterface<AnswerCase> {};

// The answer of inject_text says what became of the text and of the user's
// clipboard, and whenever the target reads, it gets the text, never the
// user's older content.
TEST_P(PasteAnswerTest, TellsWhatBecameOfTheTextAndOfTheUsersClipboard) {
  const AnswerCase& c = GetParam();
  ChildProcess user, manager;
  other_client_owns(user, {{"UTF8_STRING", "ordonnance du matin"}});
  const std::string journal = scratch("manager"), late = scratch("late");
  switch (c.paste) {
    case Paste::ManagerTakesOver:
      ASSERT_EQ(manager.start({TOLVEK_CLIPBOARD_PEER, "manager-owner", journal}, {"DISPLAY=" + display_}, true),
                "managing")
          << manager.problem;
      // The target reads once the manager serves its copy.
      start_target(1, journal);
      break;
    case Paste::TargetNeverFetches:
      // Reads only once the paste has given up waiting.
      start_target(1, late);
      break;
    case Paste::TargetFetches:
    case Paste::RestoreFails:
      start_target();
      break;
  }
  std::unique_ptr<Clipboard> clipboard = make_x11_clipboard(display_.c_str());
  if (c.paste == Paste::RestoreFails) clipboard = std::make_unique<RestoreRefused>(std::move(clipboard));
  injector::PasteServices services{*clipboard, [&] { return make_xtest_input(display_.c_str()); },
                                   [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};

  auto answer = injector::inject_with(services, kText);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (shell::Json{{"delivery", c.delivery}, {"clipboardRestored", c.restored}}));
  EXPECT_EQ(fetch("UTF8_STRING").out, c.restored ? "ordonnance du matin" : kText);
  if (c.paste == Paste::TargetNeverFetches) {
    EXPECT_EQ(field(), "");
    ASSERT_TRUE(g_file_set_contents(late.c_str(), "go", 2, nullptr));
  }
  EXPECT_TRUE(eventually([&] { return field() == kText; })) << "field holds \"" << field() << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    EveryReader, PasteAnswerTest,
    ::testing::Values(AnswerCase{"target_fetches", Paste::TargetFetches, "pasted", true},
                      AnswerCase{"target_never_fetches", Paste::TargetNeverFetches, "left-on-clipboard", false},
                      AnswerCase{"manager_takes_over", Paste::ManagerTakesOver, "unconfirmed", false},
                      AnswerCase{"restore_fails", Paste::RestoreFails, "pasted", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XServerTest, NothingIsHandedOverWithoutAManager) {
  auto clipboard = opened_clipboard();
  ChildProcess user;
  other_client_owns(user, {{"UTF8_STRING", "ordonnance du matin"}});
  auto saved = clipboard->snapshot();
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(clipboard->set_text(kText));
  ASSERT_TRUE(clipboard->restore(*saved));
  EXPECT_FALSE(clipboard->hand_over_to_manager());
  EXPECT_EQ(fetch("UTF8_STRING").out, "ordonnance du matin");
}

}  // namespace
}  // namespace tolvek::platform
