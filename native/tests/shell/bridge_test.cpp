/*
 * Drives the path of a page's call without a real window: the raw text is read and checked, the
 * calling page's origin is tested, and the name then goes either to the application's command hook
 * or, past the permission table, to a built-in module or a registered plugin. The fixture's hooks
 * record what reaches them, so a test can check both the answer and that a refused call was
 * stopped early. Text reading, name splitting, the plugin registry and the reply envelope are also
 * tested directly, without a router.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/fake/bridge_call.h"
#include "platform/fake/fake_app.h"

namespace tolvek::shell {
namespace {

constexpr const char* kPage = "tolvek://localhost/index.html";

struct Seen {
  std::string name;
  // Tells a request that carried no arguments from one whose arguments were JSON null, since both
  // leave args null here.
  bool had_args = false;
  Json args;
  std::string label;
};

struct BridgeFixture : ::testing::Test {
  fake::FakeApp app;
  PluginRegistry plugins;
  std::vector<Seen> commands;
  // The permission table in small: (bridge name, label) pairs.
  std::set<std::pair<std::string, std::string>> permitted = {
      {"plugin:window|show", "main"},
      {"plugin:window|show", "overlay"},
      {"plugin:store|get", "main"},
      {"plugin:updater|check", "main"},
  };
  // Declared last because its hooks use the members above and it is given app and plugins: members
  // are built in declaration order and destroyed in reverse. The policy's false keeps the
  // localhost page refused, which the origin test relies on.
  BridgeRouter router{OriginPolicy(false, "http://localhost:5174/"),
                      [this](std::string_view name, std::string_view label) {
                        // Read on each call, so a test may insert a pair after the router is built
                        // and have it count.
                        return permitted.count({std::string(name), std::string(label)}) > 0;
                      },
                      [this](const CommandRequest& request, App&, CommandReply reply) {
                        // Owned copies, so that a test can still compare them once the call has
                        // returned. Recording comes before the name is looked at, so unknown names
                        // are recorded too.
                        commands.push_back({std::string(request.name), request.args != nullptr,
                                            request.args ? *request.args : Json(), std::string(request.window_label)});
                        // Returning true means the command was answered, even with an error as for
                        // "fails". Returning false without replying leaves the router to answer
                        // that the name was not found.
                        if (request.name == "get_app_info") reply(Json("Velkaro Tolvek v0.3.0"));
                        else if (request.name == "fails") reply(make_error("CLIPBOARD_SET_FAILED: x"));
                        else return false;
                        return true;
                      },
                      app, plugins};

  Result<Json> call(const Json& message, std::string_view label = "main", std::string_view page = kPage) {
    return fake::answer_now(router, message, Caller{label, page});
  }
};

Json message(std::string name, Json args = Json::object()) {
  Json m = Json::object();
  m["name"] = std::move(name);
  m["args"] = std::move(args);
  return m;
}

// Neither get_app_info nor the label ambient-widget is in the permission table, yet the call is
// answered: the table is for shell commands, not the application's own.
TEST_F(BridgeFixture, ApplicationCommandsGoToTheHookWithArgsAndLabel) {
  Json args = Json::object();
  args["visible"] = true;
  auto answer = call(message("get_app_info", args), "ambient-widget");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json("Velkaro Tolvek v0.3.0"));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].label, "ambient-widget");
  EXPECT_EQ(commands[0].args, args);

  auto failed = call(message("fails"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "CLIPBOARD_SET_FAILED: x");
}

TEST_F(BridgeFixture, UnknownNamesAnswerNotFoundWithTheNameAsSent) {
  // Names match exactly, so a capital or a trailing space makes another name. A bare "plugin"
  // without its colon is treated as an application name, and the empty name gives two spaces in a
  // row in the error.
  for (const char* name : {"nope", "Get_App_Info", "get_app_info ", "", "plugin"}) {
    auto answer = call(message(name));
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error(), std::string("Command ") + name + " not found");
  }
}

TEST_F(BridgeFixture, BytePayloadReachesTheHookWithoutArguments) {
  Json m = Json::object();
  // The hook has no answer for this name, which is why the result is dropped: only what the hook
  // was given matters here.
  m["name"] = "speechmike_set_led";
  m["bytes"] = Json::array({2, 0, 255});
  (void)call(m);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_FALSE(commands[0].had_args);

  // Each byte must be a whole number from 0 to 255, inside an array. A value such as 256 is
  // refused rather than cut down to 0.
  for (Json bad : {Json::array({256}), Json::array({-1}), Json::array({1.5}), Json("x")}) {
    m["bytes"] = bad;
    auto answer = call(m);
    EXPECT_FALSE(answer.ok()) << bad.dump();
  }
  // Still the one valid call from above: the bad payloads were refused before the hook could
  // record them.
  EXPECT_EQ(commands.size(), 1u);
}

TEST_F(BridgeFixture, MalformedMessagesAreRefusedBeforeAnyHandler) {
  // Three ways to be malformed: a message that is no object, one without a name, and arguments
  // that are an array instead of an object.
  Json no_name = Json::object();
  no_name["args"] = Json::object();
  Json bad_args = message("get_app_info");
  bad_args["args"] = Json::array({1});
  for (const Json& m : {Json("get_app_info"), no_name, bad_args}) EXPECT_FALSE(call(m).ok()) << m.dump();
  EXPECT_TRUE(commands.empty());

  // Explicit null arguments are let through, unlike the array above.
  Json null_args = message("get_app_info");
  null_args["args"] = nullptr;
  EXPECT_TRUE(call(null_args).ok());
}

TEST_F(BridgeFixture, CallsFromAnotherOriginAreRefusedWhateverTheName) {
  // The same get_app_info call succeeds from kPage, so the page alone decides here. An empty or
  // blank page address counts as foreign.
  for (const char* page : {"https://evil.example/", "http://localhost:5174/", "about:blank", ""}) {
    EXPECT_FALSE(call(message("get_app_info"), "main", page).ok()) << page;
    EXPECT_FALSE(call(message("plugin:window|show"), "main", page).ok()) << page;
  }
  EXPECT_TRUE(commands.empty());
}

TEST_F(BridgeFixture, ShellCommandsPassThePermissionTableForTheCallingLabel) {
  int shown = 0;
  router.add_module("window", [&](std::string_view command, const Json&, const Caller&) -> std::optional<Result<Json>> {
    // No value means the module does not have this command. A JSON null, as returned below, is a
    // successful answer.
    if (command != "show") return std::nullopt;
    ++shown;
    return Result<Json>(Json(nullptr));
  });
  // The table is keyed on the pair: "show" is open to main and overlay but not to other labels,
  // and a label with some rights gains none for commands not listed with it.
  struct Case {
    const char* name;
    const char* label;
    bool ok;
  } cases[] = {
      {"plugin:window|show", "main", true},
      {"plugin:window|show", "overlay", true},
      {"plugin:window|show", "ambient-widget", false},
      {"plugin:window|show", "", false},
      {"plugin:process|exit", "main", false},
      {"plugin:window|set_title", "main", false},
  };
  for (const auto& c : cases) {
    auto answer = call(message(c.name), c.label);
    EXPECT_EQ(answer.ok(), c.ok) << c.name << " / " << c.label;
  }
  // Four rows ask for "show", but only main and overlay are permitted. A count of 4 would mean the
  // handler ran before the table was consulted.
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(commands.empty());  // never offered to the application's commands
}

TEST(PluginRegistry, ATableWithANameTakenAlreadyAddsNone) {
  PluginRegistry registry;
  const PluginHandler answer_null = [](const PluginCall&) -> Result<Json> { return Json(nullptr); };
  ASSERT_TRUE(registry.add_table("store", {{"get", answer_null}, {"set", answer_null}}).ok());
  struct Case {
    const char* what;
    PluginTable table;
  };
  // "clear" is new and comes first in both tables, so adding entry by entry would leave it behind
  // when the second entry is refused.
  const Case refused[] = {
      {"a name of an earlier table", {{"clear", answer_null}, {"get", answer_null}}},
      {"one name twice", {{"clear", answer_null}, {"clear", answer_null}}},
  };
  for (const Case& c : refused) {
    auto added = registry.add_table("store", c.table);
    ASSERT_FALSE(added.ok()) << c.what;
    EXPECT_NE(added.error().find("déjà enregistrée"), std::string::npos) << added.error();
    // The lookup shows that the refused table left nothing, which also lets the next case start
    // from the same registry.
    EXPECT_EQ(registry.find("store", "clear"), nullptr) << c.what;
  }
  // The same name in another module is another command.
  EXPECT_TRUE(registry.add_table("updater", {{"get", answer_null}}).ok());
}

TEST_F(BridgeFixture, PluginCommandsRunOnlyWhenRegistered) {
  // Registered after the router was built: the router has to see plugins added later.
  ASSERT_TRUE(plugins
                  .add("store", "get",
                       [](const PluginCall& call) -> Result<Json> {
                         // Joining the label and the key into one text proves that both the caller
                         // and the arguments reach the plugin. A missing key would read as empty.
                         return Json(std::string(call.caller.label) + ":" + call.args.value("key", ""));
                       })
                  .ok());
  // A second registration is refused and the first handler stays: the answer below is its text,
  // not the null this one would give.
  EXPECT_FALSE(plugins.add("store", "get", [](const PluginCall&) -> Result<Json> { return Json(); }).ok());

  Json args = Json::object();
  args["key"] = "snapshot:a";
  auto answer = call(message("plugin:store|get", args));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json("main:snapshot:a"));

  // Permitted, but nobody plugged the updater in.
  auto missing = call(message("plugin:updater|check"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("updater"), std::string::npos);
}

TEST_F(BridgeFixture, BuiltInModuleAnswersErrorForCommandsItLacks) {
  // Permission has to be granted first, otherwise the table would refuse the call and the module's
  // missing answer would go untested.
  permitted.insert({"plugin:window|internal_toggle_maximize", "main"});
  router.add_module("window", [](std::string_view, const Json&, const Caller&) -> std::optional<Result<Json>> {
    return std::nullopt;
  });
  EXPECT_FALSE(call(message("plugin:window|internal_toggle_maximize")).ok());
}

TEST(BridgeReply, EnvelopeKeepsItsKeysAndValue) {
  // "b" before "a" must survive, so the envelope may not sort keys. A null value is still written
  // out, so success always has its value key, while an error carries none.
  EXPECT_EQ(reply_envelope(Result<Json>(Json::parse(R"({"b":1,"a":2})"))).dump(),
            R"({"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(reply_envelope(Result<Json>(Json(nullptr))).dump(), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(Result<Json>(make_error("Command x not found"))).dump(),
            R"({"ok":false,"error":"Command x not found"})");
}

// What a page's bridge script posts: its key, the command, the arguments.
std::string posted(std::string_view key, std::string_view args_json) {
  // The arguments are spliced in as raw text, not built as JSON, so that a test can send duplicate
  // keys or extreme nesting. Nothing is escaped: the caller must pass well-formed JSON where it
  // wants the call accepted.
  return R"({"key":")" + std::string(key) + R"(","name":"get_app_info","args":)" + std::string(args_json) + "}";
}

// For example nested(2) gives [[1]].
std::string nested(size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(PageMessage, SizeAndDepthAreCappedBeforeParsing) {
  constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
  // The message object and its arguments are two levels already.
  const std::string deepest_allowed = R"({"a":)" + nested(kMaxBridgeDepth - 2) + "}";
  // Two levels around kMaxBridgeDepth - 1 brackets make kMaxBridgeDepth + 1, one past the limit.
  const std::string one_too_deep = R"({"a":)" + nested(kMaxBridgeDepth - 1) + "}";
  // The text alone fills the limit, so the key, name and quotes around it push the message over.
  std::string big_text(kMaxBridgeMessageBytes, 'x');
  struct Case {
    const char* label;
    std::string text;
    const char* refusal;  // nullptr: accepted
  };
  // The limits have to be tested on the raw text: the million open braces are no valid JSON, yet
  // the answer must be the depth refusal and not a parse error. The scan must also follow escapes,
  // since taking the escaped quote for the end of the text would count the braces behind it.
  // Duplicate keys are judged per object, at any depth shown here.
  const Case cases[] = {
      {"plain call", posted(kKey, "{}"), nullptr},
      {"as deep as allowed", posted(kKey, deepest_allowed), nullptr},
      {"brackets inside texts do not nest", posted(kKey, R"({"t":")" + std::string(5000, '[') + R"(\"{{{"})"), nullptr},
      {"one level too deep", posted(kKey, one_too_deep), "trop imbriqué"},
      {"fifty thousand levels", posted(kKey, nested(50000)), "trop imbriqué"},
      {"a million levels, unbalanced", std::string(1000000, '{'), "trop imbriqué"},
      {"over 16 MiB", posted(kKey, R"({"t":")" + big_text + R"("})"), "trop volumineux"},
      {"not JSON", "get_app_info", "JSON attendu"},
      // An edit naming its old text twice: which one is meant is unknown.
      {"a key twice in one object",
       posted(kKey, R"({"edits":[{"anchorBefore":"a","oldText":"b","oldText":"c","newText":"d"}]})"),
       "duplicate field `oldText`"},
      {"one key in two objects", posted(kKey, R"({"a":{"k":1},"b":{"k":2}})"), nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_page_message(c.text, kKey);
    if (!c.refusal) {
      ASSERT_TRUE(read.ok()) << c.label << ": " << read.error();
      EXPECT_EQ((*read)["name"], "get_app_info") << c.label;
    } else {
      ASSERT_FALSE(read.ok()) << c.label;
      EXPECT_NE(read.error().find(c.refusal), std::string::npos) << c.label << ": " << read.error();
    }
  }
}

TEST(PageMessage, OnlyTheTopFramesBridgeScriptHoldsTheKey) {
  constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
  // A frame inside the page reaches the same message handler, but not the
  // key that only the top frame's script was given.
  const std::string refused[] = {
      R"({"name":"get_app_info","args":{}})", posted("fedcba9876543210fedcba9876543210", "{}"),
      posted(kKey.substr(0, 31), "{}"),       posted("", "{}"),
      R"({"key":42,"name":"get_app_info"})",
  };
  for (const auto& text : refused) {
    auto read = read_page_message(text, kKey);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_NE(read.error().find("Appel refusé"), std::string::npos) << read.error();
  }
  // The same message with the right key is accepted, so the refusals above come from the key and
  // not from the rest of the text.
  EXPECT_TRUE(read_page_message(posted(kKey, "{}"), kKey).ok());
}

TEST(ShellCommandName, SplitsModuleAndCommand) {
  auto split = split_shell_command("plugin:global-shortcut|register");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->module, "global-shortcut");
  EXPECT_EQ(split->command, "register");
  // In turn: no module, no command, no bar, no prefix, and a prefix that only resembles "plugin:".
  // Both parts must be non-empty.
  for (const char* bad : {"plugin:|show", "plugin:window|", "plugin:window", "window|show", "plugins:window|show"})
    EXPECT_FALSE(split_shell_command(bad).has_value()) << bad;
}

}  // namespace
}  // namespace tolvek::shell
