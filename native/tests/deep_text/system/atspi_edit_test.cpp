// Reading and editing the text of a real GTK application through the
// session's accessibility bus, on a desktop of its own: an X server, a
// window manager, a session bus (which starts the accessibility bus when the
// application asks for it). Skipped when the programs are not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "../platform/test_processes.h"
#include "common/json.h"
#include "deep_text/edit_text.h"
#include "injector/paste.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

// After the X headers: it takes their Status away.
#include "../platform/window_manager.h"

namespace tolvek::deep_text {
namespace {

using ::testing::ElementsAre;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::installed;

std::string file_text(const std::string& file) {
  gchar* data = nullptr;
  gsize length = 0;
  std::string text;
  if (g_file_get_contents(file.c_str(), &data, &length, nullptr)) text.assign(data, length);
  g_free(data);
  return text;
}

// The accessibility layer, with a hook after each look at the focus: the
// test moves the focus at a chosen moment of a command.
class Watched : public platform::Accessibility {
 public:
  explicit Watched(platform::Accessibility& real) : real_(real) {}
  std::function<void(int looks)> after_focus_look;

  Result<platform::FocusedObject> focused() override {
    auto focus = real_.focused();
    if (after_focus_look) after_focus_look(++looks_);
    return focus;
  }
  Result<std::string> text(const platform::AccessibleRef& o) override { return real_.text(o); }
  Result<std::string> text_in(const platform::AccessibleRef& o, platform::TextRange r) override {
    return real_.text_in(o, r);
  }
  Result<int32_t> length(const platform::AccessibleRef& o) override { return real_.length(o); }
  Result<int32_t> caret(const platform::AccessibleRef& o) override { return real_.caret(o); }
  Result<std::optional<platform::TextRange>> selection(const platform::AccessibleRef& o) override {
    return real_.selection(o);
  }
  Status select(const platform::AccessibleRef& o, platform::TextRange r) override { return real_.select(o, r); }

 private:
  platform::Accessibility& real_;
  int looks_ = 0;
};

class AccessibleDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xfwm4", "dbus-daemon"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    if (!g_file_test("/usr/libexec/at-spi-bus-launcher", G_FILE_TEST_IS_EXECUTABLE)) {
      GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    }
    const std::string number =
        server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, true);
    ASSERT_FALSE(number.empty()) << server_.problem;
    display_ = ":" + number;
    bus_address_ = bus_.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true);
    ASSERT_FALSE(bus_address_.empty()) << bus_.problem;
    ASSERT_FALSE(wm_.start({"xfwm4", "--compositor=off", "--sm-client-disable"}, base_env(), false).empty());
    ASSERT_TRUE(testing_support::window_manager_runs(display_)) << "xfwm4 never managed the display";
    // This process finds the display and both buses the way the application
    // does: from its environment.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    dir_ = g_dir_make_tmp("tolvek-atspi-XXXXXX", nullptr);
    accessibility_ = platform::make_atspi_accessibility();
    watched_ = std::make_unique<Watched>(*accessibility_);
    clipboard_ = platform::make_x11_clipboard(display_.c_str());
  }

  void TearDown() override {
    watched_.reset();
    accessibility_.reset();
    clipboard_.reset();
    second_.stop();
    target_.stop();
    wm_.stop();
    bus_.stop();
    server_.stop();
  }

  std::vector<std::string> base_env() {
    return {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "GDK_BACKEND=x11"};
  }

  // A GTK program whose widgets are on the accessibility bus.
  std::string start_target(ChildProcess& process, const std::string& name, std::vector<std::string> options,
                           bool accessible = true) {
    const std::string file = dir_ + "/" + name;
    std::vector<std::string> argv = {TOLVEK_TEXT_TARGET};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    std::vector<std::string> env = base_env();
    env.push_back(accessible ? "NO_AT_BRIDGE=0" : "NO_AT_BRIDGE=1");
    EXPECT_EQ(process.start(argv, env, true), "ready") << process.problem;
    return file;
  }

  // Waits until the focused object is the target's text (its application
  // registers on the bus a moment after its window shows).
  platform::FocusedObject wait_for_focus(const std::string& file) {
    platform::FocusedObject found;
    EXPECT_TRUE(eventually(
        [&] {
          auto focus = accessibility_->focused();
          if (!focus || !focus->has_text) return false;
          auto text = accessibility_->text(focus->ref);
          if (!text || *text != file_text(file)) return false;
          found = *focus;
          return true;
        },
        std::chrono::milliseconds(100)))
        << "the text target never had the focus on the accessibility bus";
    return found;
  }

  DeepTextServices services() {
    return DeepTextServices{
        .accessibility = *watched_,
        .open_input = [this] { return platform::make_xtest_input(display_.c_str()); },
        .paste =
            [this](const std::string& text, const std::function<Status()>& before_keys,
                   const std::function<bool()>& landed) {
              injector::PasteServices paste{
                  *clipboard_, [this] { return platform::make_xtest_input(display_.c_str()); },
                  [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }, before_keys, landed};
              return injector::paste_with(paste, text, kPasteSettle);
            },
        .take_key_turn = [this] { return std::unique_lock(turn_); },
        .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
        .clipboard = clipboard_.get(),
    };
  }

  // Another client owns the clipboard with a text and an image.
  void user_clipboard(ChildProcess& owner) {
    ASSERT_TRUE(g_file_set_contents((dir_ + "/clip.txt").c_str(), kClipText.c_str(), -1, nullptr));
    ASSERT_TRUE(g_file_set_contents((dir_ + "/clip.png").c_str(), kClipImage.data(),
                                    static_cast<gssize>(kClipImage.size()), nullptr));
    ASSERT_EQ(owner.start({TOLVEK_CLIPBOARD_PEER, "own", "UTF8_STRING=" + dir_ + "/clip.txt",
                           "image/png=" + dir_ + "/clip.png"},
                          base_env(), true),
              "owned");
  }

  // What another client reads for `target`, bytes exact.
  std::string fetch(const std::string& target) {
    const std::string out = dir_ + "/fetched";
    ChildProcess get;
    get.start({"sh", "-c", std::string(TOLVEK_CLIPBOARD_PEER) + " get '" + target + "' > " + out + "; echo done"},
              base_env(), true);
    return file_text(out);
  }

  // The selection "sèche" is read, and the user's clipboard is as it was.
  void expect_selection_read(milliseconds settle) {
    DeepTextServices s = services();
    auto capture = read_selection_with(s, settle, 3000);
    ASSERT_TRUE(capture) << capture.error();
    const Json expected = {
        {"selectionText", "sèche"}, {"hasSelection", true}, {"clipboardRestored", true}, {"mode", "clipboard-copy"}};
    EXPECT_EQ(capture->dump(), expected.dump());
    EXPECT_EQ(fetch("UTF8_STRING"), kClipText);
    EXPECT_EQ(fetch("image/png"), kClipImage);
  }

  const std::string kClipText = "ordonnance du matin";
  const std::string kClipImage = std::string("\x89PNG\r\n\x1a\n\0\0", 10);

  // As a voice edit does: the passage around the caret is read, and the
  // edits are placed in it.
  Json apply(const std::vector<EditInput>& edits, uint64_t around = 1500) {
    DeepTextServices s = services();
    auto window = read_caret_window_with(s, around, around);
    EXPECT_TRUE(window) << window.error();
    if (!window) return Json();
    const ShownPassage shown{(*window)["windowText"].get<std::string>(), (*window)["caretOffset"].get<uint64_t>()};
    auto report = apply_text_edits_with(s, edits, 0.65, shown);
    EXPECT_TRUE(report) << report.error();
    return report ? *report : Json();
  }

  ChildProcess server_, bus_, wm_, target_, second_;
  std::string display_, bus_address_, dir_;
  std::unique_ptr<platform::Accessibility> accessibility_;
  std::unique_ptr<Watched> watched_;
  std::unique_ptr<platform::Clipboard> clipboard_;
  std::mutex turn_;
};

TEST_F(AccessibleDesktop, ReadsAroundTheCaretInUnitsOfUtf16) {
  // The caret after "𝄞 " on the second line.
  const std::string file = start_target(target_, "field", {"--text=Ligne un\n𝄞 clé de sol\nfin", "--select=11:11"});
  wait_for_focus(file);
  DeepTextServices s = services();
  auto window = read_caret_window_with(s, 4, 6);
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(window->dump(), Json({{"windowText", "n\n𝄞 clé de"},
                                  {"caretOffset", 5},
                                  {"fieldLen", 0},
                                  {"mode", "uia-textpattern"},
                                  {"target", ""}})
                                .dump());
  auto whole = read_caret_window_with(s, 1500, 1500);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ((*whole)["windowText"], "Ligne un\n𝄞 clé de sol\nfin");
  EXPECT_EQ((*whole)["caretOffset"], 12);
  EXPECT_EQ((*whole)["fieldLen"], 26);
}

TEST_F(AccessibleDesktop, ReadsTheSelectionAndLeavesTheClipboardAlone) {
  ChildProcess owner;
  user_clipboard(owner);
  const std::string file = start_target(target_, "field", {"--text=Toux sèche depuis hier.", "--select=5:10"});
  wait_for_focus(file);
  expect_selection_read(milliseconds(120));
}

// An application that is not on the accessibility bus: the selection is
// copied, and the clipboard comes back with every target.
TEST_F(AccessibleDesktop, CopiesTheSelectionOfAnApplicationWithoutAccessibility) {
  ChildProcess owner;
  user_clipboard(owner);
  start_target(target_, "field", {"--text=Toux sèche depuis hier.", "--select=5:10"}, false);
  ASSERT_TRUE(eventually([&] {
    auto focus = accessibility_->focused();
    return focus && focus->pid != 0 && !focus->has_text;
  }));
  expect_selection_read(milliseconds(500));
}

TEST_F(AccessibleDesktop, AppliesAReplacementAnInsertionAndADeletion) {
  const std::string file =
      start_target(target_, "field", {"--text=Patient fébrile à 39 °C.\nToux sèche depuis hier.", "--select=0:0"});
  wait_for_focus(file);
  const Json report = apply({{"fébrile à ", "39", "38,5"}, {"Toux", "", " grasse,"}, {"Toux ", "sèche ", ""}});
  EXPECT_EQ(report["applied"], 3) << report.dump();
  EXPECT_EQ(report["skipped"], Json::array());
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_THAT(report["target"].get<std::string>(), ::testing::HasSubstr(" (pid "));
  EXPECT_EQ(file_text(file), "Patient fébrile à 38,5 °C.\nToux grasse, depuis hier.");
}

TEST_F(AccessibleDesktop, AnOldTextThatChangedIsNotFoundAndNothingIsWritten) {
  const std::string initial = "Kaliémie haute. Natrémie normale.";
  const std::string file = start_target(target_, "field", {"--entry", "--text=" + initial});
  wait_for_focus(file);
  const Json report = apply({{"Kaliémie ", "basse", "normale"}});
  EXPECT_EQ(report["applied"], 0);
  EXPECT_EQ(report["skipped"], Json::parse(R"([{"index":0,"reason":"NOT_FOUND"}])"));
  EXPECT_EQ(file_text(file), initial);
}

TEST_F(AccessibleDesktop, FocusMovedToAnotherProgramChangesNothing) {
  const std::string first_text = "un deux trois", second_text = "autre programme";
  const std::string first = start_target(target_, "first", {"--text=" + first_text});
  wait_for_focus(first);
  std::string second;
  // Once the target is identified and its text read (the first look is the
  // read of the passage), another program takes the focus.
  watched_->after_focus_look = [&](int looks) {
    if (looks != 2) return;
    second = start_target(second_, "second", {"--text=" + second_text});
    wait_for_focus(second);
  };
  const Json report = apply({{"un ", "deux", "2"}, {"deux ", "trois", "3"}});
  EXPECT_EQ(report["applied"], 0);
  EXPECT_EQ(report["skipped"],
            Json::parse(R"([{"index":1,"reason":"TARGET_CHANGED"},{"index":0,"reason":"TARGET_CHANGED"}])"));
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_EQ(file_text(first), first_text);
  EXPECT_EQ(file_text(second), second_text);
}

// The focused object found once is answered again only while it is still
// there with the focus: a field put in its place, or the focus moved to
// another field of the same program, is found anew.
TEST_F(AccessibleDesktop, TheFocusedObjectIsFoundAgainWhenItsFieldChanges) {
  struct Case {
    const char* change;
    std::string text_after;
  };
  const std::string text = "Toux sèche depuis hier.";
  for (const Case& c : {Case{"replace", text}, Case{"entry", "second"}}) {
    SCOPED_TRACE(c.change);
    ChildProcess target;
    const std::string file = start_target(target, "field", {"--text=" + text, std::string("--on-usr1=") + c.change});
    const platform::FocusedObject before = wait_for_focus(file);
    // Kept: the same object again.
    auto again = accessibility_->focused();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->ref, before.ref);
    target.signal(SIGUSR1);
    platform::FocusedObject after;
    EXPECT_TRUE(eventually(
        [&] {
          auto focus = accessibility_->focused();
          if (!focus || focus->ref == before.ref || !focus->has_text) return false;
          after = *focus;
          return true;
        },
        std::chrono::milliseconds(100)))
        << "the kept object still answered for the focus";
    auto read = accessibility_->text(after.ref);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, c.text_after);
    target.stop();
  }
}

}  // namespace
}  // namespace tolvek::deep_text
