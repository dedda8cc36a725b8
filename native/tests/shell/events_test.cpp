/*
 * Covers events in both directions: the script text that delivers an event to a page, and the
 * module through which pages emit and listen. Emitted events end up in the fake application's
 * list, where a test reads their target, name and payload. Each refusal is paired with a check
 * that this list stayed empty, since an error alone would not show that nothing was sent.
 */
#include "shell/events.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app.h"

namespace tolvek::shell {
namespace {

TEST(EventNames, LettersDigitsAndSeparatorsOnly) {
  for (const char* ok : {"tray-toggle-recording", "overlay:state", "tolvek://focus-changed", "a_b.c", "X1"})
    EXPECT_TRUE(valid_event_name(ok)) << ok;
  // Quotes, semicolons and parentheses have a meaning in script, and the accented letter shows
  // that only ASCII letters count.
  for (const char* bad : {"", "with space", "quote'", "semi;colon", "paren(", "é"})
    EXPECT_FALSE(valid_event_name(bad)) << bad;
}

TEST(DeliveryScript, PayloadCannotBreakOutOfTheCall) {
  Json payload = Json::object();
  // Tries to close the string and the call, to end a script element, and adds U+2028, which older
  // JavaScript engines take for a line end inside a string.
  payload["text"] = "\");alert(1);//</script>\u2028\u00e9";
  payload["n"] = 1;
  const std::string script = delivery_script("ping", payload);
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << "non-ASCII byte in the script";
  // The arguments are exactly two JSON texts that read back to the event
  // and the payload.
  const std::string prefix = "window.__TOLVEK_BRIDGE__&&window.__TOLVEK_BRIDGE__.__deliver(";
  ASSERT_EQ(script.rfind(prefix, 0), 0u);
  // Drops the prefix and the closing ");", which is where the 2 comes from.
  const std::string args = script.substr(prefix.size(), script.size() - prefix.size() - 2);
  EXPECT_EQ(script.substr(script.size() - 2), ");");
  // In brackets the two arguments form one JSON array, so a payload that had ended its string
  // early would no longer parse or compare equal.
  const Json both = Json::parse("[" + args + "]");
  EXPECT_EQ(both[0], "ping");
  EXPECT_EQ(both[1], payload);
}

TEST(DeliveryScript, InvalidUtf8InPayloadIsReplacedNotThrown) {
  // The byte 0xFF cannot occur in UTF-8. It must come out as U+FFFD, written as an escape because
  // the script stays ASCII, so one bad byte does not lose the event.
  const std::string script = delivery_script("ping", Json(std::string("bad \xFF byte")));
  EXPECT_NE(script.find("\\ufffd"), std::string::npos);
}

struct EventModuleFixture : ::testing::Test {
  fake::FakeApp app;
  ModuleHandler events = make_event_module(app);
  Caller caller{"overlay", "tolvek://localhost/index.html?view=overlay"};
  Result<Json> call(std::string_view command, const char* args) {
    auto answer = events(command, Json::parse(args), caller);
    if (!answer) return make_error("no such command");
    return std::move(*answer);
  }
};

TEST_F(EventModuleFixture, PageEmitsReachAllWindowsOrTheTarget) {
  ASSERT_TRUE(call("emit", R"({"event":"overlay-ready","payload":{"b":1,"a":2}})").ok());
  ASSERT_TRUE(call("emit_to", R"({"target":"main","event":"ambient-widget-deliver-document","payload":"x"})").ok());
  // The target may be a plain label or an object holding one; both end up as the label.
  ASSERT_TRUE(call("emit_to", R"({"target":{"kind":"WebviewWindow","label":"overlay"},"event":"e"})").ok());
  ASSERT_TRUE(call("emit", R"({"event":"no-payload"})").ok());
  const auto events = app.events();
  ASSERT_EQ(events.size(), 4u);
  // An empty target stands for all windows. Below, the payload keeps its key order, and a payload
  // left out arrives as null.
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].payload.dump(), R"({"b":1,"a":2})");
  EXPECT_EQ(events[1].target, "main");
  EXPECT_EQ(events[1].event, "ambient-widget-deliver-document");
  EXPECT_EQ(events[2].target, "overlay");
  EXPECT_TRUE(events[3].payload.is_null());
}

TEST_F(EventModuleFixture, BadNamesAndTargetsEmitNothing) {
  // A missing target is an error for emit_to and does not fall back to a broadcast. Listening
  // checks the name as emitting does.
  for (const auto& [command, args] : std::vector<std::pair<const char*, const char*>>{
           {"emit", R"({"event":"bad name"})"},
           {"emit", R"({})"},
           {"emit", R"({"event":3})"},
           {"emit_to", R"({"event":"ok"})"},
           {"emit_to", R"({"event":"ok","target":5})"},
           {"listen", R"({"event":"bad name"})"},
       })
    EXPECT_FALSE(call(command, args).ok()) << command << " " << args;
  EXPECT_TRUE(app.events().empty());
}

TEST_F(EventModuleFixture, EventsOnlyTheHostSendsCannotBeEmittedByAPage) {
  // The overlay must not sign the main window into another account, fake a
  // dictation key, audio, a tray click, an update's outcome or a focus change.
  const char* host_events[] = {"hub-auth-tokens",       "speechmike-connection", "speechmike-input",
                               "native-audio-chunk",    "native-audio-level",    "native-audio-error",
                               "native-audio-anything", "tray-toggle-recording", "tray-other",
                               "tolvek-updater-lx3-1",  "global-shortcut/p1/0",  "tolvek://focus-changed"};
  // Some names are reserved exactly and others by their beginning: "native-audio-anything" and
  // "tray-other" are refused, while "speechmike-inputs" and "tray" further down are free.
  for (const char* event : host_events) {
    const Json emit = {{"event", event}, {"payload", {{"access_token", "a"}, {"refresh_token", "r"}}}};
    for (const char* command : {"emit", "emit_to"}) {
      Json args = emit;
      if (std::string_view(command) == "emit_to") args["target"] = "main";
      // Calls the module directly because the helper would turn an unknown command into an error,
      // and that could pass for the refusal wanted here.
      auto answer = events(command, args, caller);
      ASSERT_TRUE(answer.has_value());
      ASSERT_FALSE(answer->ok()) << command << " " << event;
      EXPECT_NE(answer->error().find("réservé à l'application"), std::string::npos) << answer->error();
    }
    // Listening to them is what pages do.
    EXPECT_TRUE(call("listen", (R"({"event":")" + std::string(event) + R"("})").c_str()).ok()) << event;
  }
  EXPECT_TRUE(app.events().empty());
  // Names that only look alike are the pages' own.
  for (const char* event : {"tolvek:state", "hub-auth", "tray", "native-audio", "speechmike-inputs"})
    EXPECT_TRUE(call("emit", (R"({"event":")" + std::string(event) + R"("})").c_str()).ok()) << event;
}

TEST_F(EventModuleFixture, FailedEmissionIsTheAnswer) {
  // The failure must reach the page as the answer; otherwise it would believe the event was sent.
  app.fail_emit = true;
  EXPECT_FALSE(call("emit", R"({"event":"x"})").ok());
}

TEST_F(EventModuleFixture, ListenAnswersDistinctIds) {
  auto first = call("listen", R"({"event":"a"})");
  auto second = call("listen", R"({"event":"a"})");
  ASSERT_TRUE(first.ok() && second.ok());
  // Two listeners on one event need different ids so that one can be removed without the other.
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(call("unlisten", R"({"event":"a","eventId":1})").ok());
  EXPECT_FALSE(events("nope", Json::object(), caller).has_value());
}

}  // namespace
}  // namespace tolvek::shell
