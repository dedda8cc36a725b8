// The global-shortcut plugin over the in-process hotkeys and shell: what the
// pages send, what they receive, and what stays grabbed.

#include "plugins/global_shortcut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "plugins/accelerator.h"

namespace tolvek::plugins {
namespace {

using shell::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Members are destroyed in reverse order, so the registry, and the plugin state its handlers hold,
// goes first. The plugin can then still release its grabs on the board.
struct GlobalShortcutPlugin : ::testing::Test {
  fake::FakeApp app;
  fake::FakeHotkeyBoard board;
  shell::PluginRegistry registry;

  // The plugin gets a factory, not an open connection, which lets it put off opening the hotkeys
  // until they are needed.
  void SetUp() override { ASSERT_TRUE(install_global_shortcut_plugin(registry, fake::fake_hotkeys_factory(board))); }

  // Looks the handler up by name and runs it directly, with no router or permission table between.
  // The errors seen in these tests therefore come from the plugin itself, apart from "no handler".
  Result<Json> call(std::string_view command, const Json& args, std::string_view label = "main") {
    const shell::PluginHandler* handler = registry.find("global-shortcut", command);
    if (handler == nullptr) return make_error("no handler");
    // The label names the calling window: the plugin sends the events there and ties the grabs to
    // it.
    const shell::Caller caller{label, "tolvek://localhost/index.html"};
    return (*handler)(shell::PluginCall{command, args, caller, app});
  }

  Result<Json> register_(std::vector<std::string> shortcuts, std::string event, std::string_view label = "main") {
    return call("register", Json{{"shortcuts", shortcuts}, {"event", event}}, label);
  }
  Result<Json> unregister(std::vector<std::string> shortcuts) {
    return call("unregister", Json{{"shortcuts", shortcuts}});
  }
  // A failed call is recorded as a test failure and also counts as not registered, so the caller
  // gets a plain bool.
  bool registered(const std::string& shortcut) {
    auto answer = call("is_registered", Json{{"shortcut", shortcut}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() && answer->get<bool>();
  }
  // The parse result is dereferenced unchecked, so the text must be a valid accelerator. Going
  // through the parser lets a test name a combination in another spelling than the one it
  // registered.
  platform::HotkeyId id_of(const std::string& text) { return board.id_of(*parse_accelerator(text)); }
};

TEST_F(GlobalShortcutPlugin, NothingIsGrabbedAndNoDisplayOpenedBeforeTheFirstRegistration) {
  EXPECT_FALSE(registered("Ctrl+Alt+D"));
  // Removing an unknown combination succeeds without opening the hotkeys, which the zero count
  // below confirms.
  ASSERT_TRUE(unregister({"Ctrl+Alt+D"}));
  EXPECT_EQ(board.opened, 0);
  EXPECT_THAT(board.calls, IsEmpty());
}

TEST_F(GlobalShortcutPlugin, PressAndReleaseReachTheRegisteringWindowOnItsChannel) {
  ASSERT_TRUE(register_({"Ctrl+Alt+D"}, "global-shortcut/abc/1", "overlay"));
  const auto id = id_of("Control+Alt+D");
  ASSERT_NE(id, 0u);

  // The listener runs on a thread of its own; delivery happens on the main
  // thread.
  std::thread listener([&] {
    board.press(id);
    board.release(id);
  });
  listener.join();
  // After the join both reports have been made, yet no event exists: off the main thread they are
  // only queued, and drain_tasks() delivers them in order.
  EXPECT_THAT(app.events(), IsEmpty());
  app.drain_tasks();

  const auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].target, "overlay");
  EXPECT_EQ(events[0].event, "global-shortcut/abc/1");
  // The payload is compared as text, so the order of its members counts too. The shortcut is the
  // text the page registered, Ctrl+Alt+D, not the Control+Alt+D used for the lookup.
  EXPECT_EQ(events[0].payload.dump(), R"({"shortcut":"Ctrl+Alt+D","id":)" + std::to_string(id) + R"(,"state":"Pressed"})");
  EXPECT_EQ(events[1].payload["state"], "Released");
}

TEST_F(GlobalShortcutPlugin, EachShortcutOfOneRegistrationReportsItsOwnText) {
  ASSERT_TRUE(register_({"CmdOrCtrl+Enter", "CmdOrCtrl+."}, "global-shortcut/p/confirm"));
  // Pressed in the opposite order to the registration, so reporting the texts by position would
  // fail. These presses come from the test's own thread and are delivered at once, without
  // drain_tasks().
  board.press(id_of("Ctrl+."));
  board.press(id_of("Ctrl+Enter"));
  const auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload["shortcut"], "CmdOrCtrl+.");
  EXPECT_EQ(events[1].payload["shortcut"], "CmdOrCtrl+Enter");
}

TEST_F(GlobalShortcutPlugin, OtherSpellingsOfTheSameCombinationAreTheSameRegistration) {
  ASSERT_TRUE(register_({"Ctrl+Shift+Space"}, "global-shortcut/p/1"));
  EXPECT_TRUE(registered("control+shift+space"));
  EXPECT_TRUE(registered("Shift+CmdOrCtrl+Space"));
  EXPECT_FALSE(registered("Ctrl+Space"));

  // The second request differs in spelling and in channel, yet parses to the same combination, so
  // it is refused and the first registration stays.
  auto again = register_({"Control+Shift+Space"}, "global-shortcut/p/2");
  ASSERT_FALSE(again.ok());
  EXPECT_THAT(again.error(), HasSubstr("déjà enregistré"));

  ASSERT_TRUE(unregister({"control+shift+SPACE"}));
  EXPECT_FALSE(registered("Ctrl+Shift+Space"));
  EXPECT_TRUE(board.grabbed.empty());
}

TEST_F(GlobalShortcutPlugin, ACombinationHeldElsewhereFailsAndLeavesNothingOfTheRequestGrabbed) {
  // The taken combination stands in the middle of the list, so a grab made for Ctrl+Alt+D before
  // the failure has to be undone.
  board.taken_elsewhere.push_back(*parse_accelerator("Ctrl+Shift+M"));
  auto answer = register_({"Ctrl+Alt+D", "Ctrl+Shift+M", "Ctrl+Shift+A"}, "global-shortcut/p/1");
  ASSERT_FALSE(answer.ok());
  // The message quotes the shortcut that failed, which tells the page which of the three is at
  // fault.
  EXPECT_EQ(answer.error(),
            "Raccourci « Ctrl+Shift+M » indisponible : combinaison déjà utilisée par une autre application");
  EXPECT_TRUE(board.grabbed.empty());
  EXPECT_FALSE(registered("Ctrl+Alt+D"));
  // Nothing is left half-registered: the same list without the taken one
  // goes through.
  EXPECT_TRUE(register_({"Ctrl+Alt+D", "Ctrl+Shift+A"}, "global-shortcut/p/1"));
}

TEST_F(GlobalShortcutPlugin, APressQueuedBeforeItsUnregistrationIsNotDelivered) {
  ASSERT_TRUE(register_({"F8"}, "global-shortcut/p/1"));
  const auto id = id_of("F8");
  // The press is queued from another thread and joined before the unregistration, so the order is
  // fixed. At delivery the plugin must look again at whether the combination is still registered.
  std::thread([&] { board.press(id); }).join();
  ASSERT_TRUE(unregister({"F8"}));
  app.drain_tasks();
  EXPECT_THAT(app.events(), IsEmpty());
  // The call list shows one grab and one release, so the press was dropped without leaving the key
  // grabbed.
  EXPECT_THAT(board.calls, ElementsAre("grab " + std::to_string(id), "release " + std::to_string(id)));
}

TEST_F(GlobalShortcutPlugin, UnregisteringACombinationWhoseKeyIsHeldSendsItsRelease) {
  ASSERT_TRUE(register_({"Ctrl+Alt+D", "F9"}, "global-shortcut/p/1"));
  const auto held = id_of("Ctrl+Alt+D");
  board.press(held);
  board.press(id_of("F9"));
  board.release(id_of("F9"));
  app.drain_tasks();
  // Three events so far: Ctrl+Alt+D pressed, F9 pressed, F9 released. Ctrl+Alt+D is still down.
  ASSERT_EQ(app.events().size(), 3u);

  // Re-registering the same set: the held key's release is heard first, once;
  // the key that was let go gives nothing more.
  ASSERT_TRUE(unregister({"Ctrl+Alt+D", "F9"}));
  ASSERT_TRUE(register_({"Ctrl+Alt+D", "F9"}, "global-shortcut/p/2"));
  app.drain_tasks();
  const auto events = app.events();
  // The one new event is the release owed to the first registration. It goes to channel p/1 even
  // though p/2 is registered by the time the events are read; without it the page would believe
  // the key is still down.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].event, "global-shortcut/p/1");
  EXPECT_EQ(events[3].payload["shortcut"], "Ctrl+Alt+D");
  EXPECT_EQ(events[3].payload["state"], "Released");

  // The new registration starts with no key counted as held, so removing it sends nothing and the
  // count stays at four.
  ASSERT_TRUE(unregister({"Ctrl+Alt+D", "F9"}));
  EXPECT_EQ(app.events().size(), 4u);
}

TEST_F(GlobalShortcutPlugin, UnregisteringWhatIsNotRegisteredIsNotAnError) {
  ASSERT_TRUE(register_({"F7"}, "global-shortcut/p/1"));
  // F7 sits between two unknown combinations, so the unknown ones must be skipped without stopping
  // the loop.
  EXPECT_TRUE(unregister({"F8", "F7", "F9"}));
  EXPECT_TRUE(board.grabbed.empty());
}

TEST_F(GlobalShortcutPlugin, BadRequestsAreRefusedBeforeAnythingIsGrabbed) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Several rows pair a valid Ctrl+A with a fault that comes later, such as Hyper+B or a bad
  // channel. The whole request must be checked before the first grab. Ctrl+A and ctrl+a count as a
  // duplicate because they are compared after parsing.
  const Case cases[] = {
      {"register", Json{{"event", "global-shortcut/p/1"}}, "argument shortcuts absent"},
      {"register", Json{{"shortcuts", Json::array()}, {"event", "global-shortcut/p/1"}}, "argument shortcuts invalide"},
      {"register", Json{{"shortcuts", "Ctrl+A"}, {"event", "global-shortcut/p/1"}}, "argument shortcuts invalide"},
      {"register", Json{{"shortcuts", {1}}, {"event", "global-shortcut/p/1"}}, "argument shortcuts invalide"},
      {"register", Json{{"shortcuts", {"Ctrl+A"}}}, "argument event absent"},
      {"register", Json{{"shortcuts", {"Ctrl+A"}}, {"event", "a b"}}, "argument event invalide"},
      // Another page could emit on a channel of its own choosing.
      {"register", Json{{"shortcuts", {"Ctrl+A"}}, {"event", "dictation-toggle"}}, "argument event invalide"},
      {"register", Json{{"shortcuts", {"Ctrl+A"}}, {"event", "hub-auth-tokens"}}, "argument event invalide"},
      {"register", Json{{"shortcuts", {"Ctrl+A", "Hyper+B"}}, {"event", "global-shortcut/p/1"}}, "« Hyper » n'est pas"},
      {"register", Json{{"shortcuts", {"Ctrl+A", "ctrl+a"}}, {"event", "global-shortcut/p/1"}}, "demandé deux fois"},
      {"unregister", Json::object(), "argument shortcuts absent"},
      {"unregister", Json{{"shortcuts", {"Ctrl+"}}}, "touche principale absente"},
      {"is_registered", Json::object(), "argument shortcut absent"},
      {"is_registered", Json{{"shortcut", 5}}, "argument shortcut invalide"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.args.dump();
    EXPECT_THAT(answer.error(), HasSubstr(c.error)) << c.command << " " << c.args.dump();
  }
  // Checked once after all the rows: a single grab by one of them would show here, even if it had
  // been released again.
  EXPECT_THAT(board.calls, IsEmpty());
}

TEST_F(GlobalShortcutPlugin, NoDisplayGivesTheErrorAndALaterAttemptTriesAgain) {
  // The failure must not be remembered: once the display can be opened, the same request with the
  // same arguments succeeds.
  board.fail_open = true;
  auto answer = register_({"F5"}, "global-shortcut/p/1");
  ASSERT_FALSE(answer.ok());
  EXPECT_THAT(answer.error(), HasSubstr("aucun serveur d'affichage"));
  board.fail_open = false;
  EXPECT_TRUE(register_({"F5"}, "global-shortcut/p/1"));
}

TEST_F(GlobalShortcutPlugin, APageThatIsGoneGivesBackItsGrabsAndItsNextPageMayTakeThemAgain) {
  ASSERT_TRUE(register_({"Ctrl+Alt+D", "F9"}, "global-shortcut/old/1", "main"));
  ASSERT_TRUE(register_({"F8"}, "global-shortcut/o/1", "overlay"));
  board.press(id_of("Ctrl+Alt+D"));
  ASSERT_EQ(app.events().size(), 1u);

  // Grabs are dropped by window label: both belonging to main go, while F8 of overlay stays and
  // accounts for the one remaining grab.
  registry.page_gone("main");
  EXPECT_FALSE(registered("Ctrl+Alt+D"));
  EXPECT_FALSE(registered("F9"));
  EXPECT_TRUE(registered("F8"));
  EXPECT_EQ(board.grabbed.size(), 1u);
  // The held key's release had nobody to reach: the next page is not told.
  EXPECT_EQ(app.events().size(), 1u);

  ASSERT_TRUE(register_({"Ctrl+Alt+D", "F9"}, "global-shortcut/new/1", "main"));
  board.press(id_of("F9"));
  const auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].event, "global-shortcut/new/1");
  // Losing a page gives back its grabs but keeps the hotkeys open, so the second registration
  // reuses the first connection.
  EXPECT_EQ(board.opened, 1);
}

TEST_F(GlobalShortcutPlugin, RemovingThePluginReleasesEveryGrab) {
  ASSERT_TRUE(register_({"F5", "Ctrl+Alt+D"}, "global-shortcut/p/1"));
  // Assigning an empty registry destroys the handlers and the plugin state they share. That alone
  // must release both grabs and detach the listener from the board, which outlives it.
  registry = shell::PluginRegistry();
  EXPECT_TRUE(board.grabbed.empty());
  EXPECT_FALSE(board.listener);
}

}  // namespace
}  // namespace tolvek::plugins
