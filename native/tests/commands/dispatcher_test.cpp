// The dispatcher as the web side sees it: names, argument reading with its
// exact error texts, defaults and bounds as they reach the modules, the small
// commands' answers, the joining of the modules' tables and the main-thread
// pinning wrapper.

#include <atomic>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "all_desktops/command_table.h"
#include "bridge_contract.h"
#include "commands/dispatcher.h"
#include "commands/small_commands.h"
#include "common/version.h"
#include "deep_text/command_table.h"
#include "hub_auth/command_table.h"
#include "injector/command_table.h"
#include "native_audio/command_table.h"
#include "native_audio/state.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_audio.h"
#include "platform/fake/fake_loopback.h"
#include "platform/fake/fake_secret_service.h"
#include "secret_store/command_table.h"
#include "speechmike/command_table.h"
#include "speechmike/state.h"

namespace tolvek::commands {
namespace {

using shell::Json;

// Module doubles that answer the arguments they received, so that a table
// row shows what reached the module after reading, defaults and bounds.
struct Modules {
  // The members are sets of assignable callables. A test takes the full set from echo_modules()
  // and then replaces just the slot it watches, as the tests below do with inject_text, set_led,
  // write_report, start and pin_to_all_desktops. The change has to come before join(), which
  // builds the tables from the members as they stand at that moment.
  injector::CommandFunctions injector;
  deep_text::CommandFunctions deep_text;
  speechmike::CommandFunctions speechmike;
  native_audio::CommandFunctions native_audio;
  all_desktops::CommandFunctions all_desktops;
  hub_auth::CommandFunctions hub_auth;
  secret_store::CommandFunctions secret_store;

  // Every module's table over these doubles, beside the small commands.
  Dispatcher join() const {
    // small_command_table() is given no doubles, so get_app_info, get_platform, set_dock_visible
    // and the other small commands answer with their own code even here. The seven module tables
    // get their functions from the members above. No name may occur in two of these tables, or
    // join() answers with an error instead of a dispatcher.
    auto joined =
        Dispatcher::join({small_command_table(), injector::command_table(injector), deep_text::command_table(deep_text),
                          speechmike::command_table(speechmike), native_audio::command_table(native_audio),
                          all_desktops::command_table(all_desktops), hub_auth::command_table(hub_auth),
                          secret_store::command_table(secret_store)});
    // EXPECT and not ASSERT: the fatal form leaves the function with a bare return, which does not
    // compile in one that returns a Dispatcher. The streamed error names the command that is
    // declared twice.
    EXPECT_TRUE(joined.ok()) << joined.error();
    // `*joined` is an lvalue inside the result, so a plain return would ask for a copy; std::move
    // hands the dispatcher itself to the caller.
    return std::move(*joined);
  }
};

// Each double that takes arguments writes them back as JSON, and those without answer a fixed
// value that tells which slot was reached. Json keeps keys in the order they are written, so the
// order in these initializers is the order the expected texts must have: `text` stands before
// `target` although it sorts after it.
Modules echo_modules() {
  Modules m;
  // The `target` key is left out when there is no window, so a row can tell an empty optional from
  // a number that was passed on: `"target":null` gives `{"text":"a"}`, while 41943041 comes back
  // as that number.
  m.injector.inject_text = [](injector::Injector&, const std::string& text, std::optional<uint64_t> target) {
    return Answer(target ? Json{{"text", text}, {"target", *target}} : Json{{"text", text}});
  };
  m.injector.injection_target = [](injector::Injector&) { return Answer(Json{{"window", 7}, {"own", false}}); };
  // An edit is written as a bare array in the fixed order anchor, old text, new text. A reader
  // that mixed up two of the three strings would therefore show them in the wrong places, even
  // when the page sends the keys in another order, as the row with `newText` first does.
  m.deep_text.apply_text_edits = [](deep_text::DeepText&, const std::vector<deep_text::EditInput>& edits,
                                    double min_score, const deep_text::ShownPassage& shown) {
    // Starts as an empty array and not as a default Json, which is null: a call with `"edits":[]`
    // must come back as `[]`.
    Json list = Json::array();
    for (const auto& e : edits) list.push_back({e.anchor_before, e.old_text, e.new_text});
    return Answer(Json{{"edits", list}, {"minScore", min_score}, {"window", {shown.text, shown.caret_units}}});
  };
  // Both numbers arrive with the default filled in, 1500 for a missing or null key. The row that
  // sends 100000 for `before` gets 100000 back, so the dispatcher sets no bound at that size,
  // unlike for read_selection_clipboard below.
  m.deep_text.read_caret_window = [](deep_text::DeepText&, uint64_t before, uint64_t after) {
    return Answer(Json{{"before", before}, {"after", after}});
  };
  // What arrives here is already defaulted and capped: no keys give 120 and 3000, and 10000 with
  // 50000 is cut to 500 and 20000. Values at the caps or below them, 0 included, pass as they are.
  m.deep_text.read_selection_clipboard = [](deep_text::DeepText&, uint64_t settle_ms, uint64_t max_units) {
    return Answer(Json{{"settleMs", settle_ms}, {"maxUnits", max_units}});
  };
  m.speechmike.get_status = [](speechmike::SpeechMikeState&) { return Answer(Json("status")); };
  m.speechmike.get_diagnostics = [](speechmike::SpeechMikeState&) { return Answer(Json("diagnostics")); };
  // set_led and write_report take the same type, so the key in the answer, `led` or `write`, is
  // what shows that a command reached its own slot and not its neighbour's.
  m.speechmike.set_led = [](speechmike::SpeechMikeState&, std::vector<uint8_t> report) {
    return Answer(Json{{"led", report}});
  };
  m.speechmike.write_report = [](speechmike::SpeechMikeState&, std::vector<uint8_t> report) {
    return Answer(Json{{"write", report}});
  };
  // The two optionals are written as null when empty, which shows that the dispatcher leaves those
  // defaults to the module. The owner is different: it is a plain string here and has already
  // become "default" when the page gave none.
  m.native_audio.start = [](shell::App&, native_audio::NativeAudioState&, const std::string& owner,
                            std::optional<std::string> device, std::optional<bool> system_audio, std::string_view) {
    return Answer(Json{{"owner", owner},
                       {"deviceName", device ? Json(*device) : Json(nullptr)},
                       {"captureSystemAudio", system_audio ? Json(*system_audio) : Json(nullptr)}});
  };
  // stop, pause and resume share one signature, so each puts its own word before the owner. A
  // table row that called the wrong one would answer with the wrong word.
  m.native_audio.stop = [](native_audio::NativeAudioState&, const std::string& owner, std::string_view) {
    return Answer(Json("stop " + owner));
  };
  m.native_audio.pause = [](native_audio::NativeAudioState&, const std::string& owner, std::string_view) {
    return Answer(Json("pause " + owner));
  };
  m.native_audio.resume = [](native_audio::NativeAudioState&, const std::string& owner, std::string_view) {
    return Answer(Json("resume " + owner));
  };
  // Returns nothing, so the `ok null` of pin_floating_windows_to_all_desktops is made by the
  // table's wrapper and not by the double. PinProbe replaces this slot to see whether and on which
  // thread it runs.
  m.all_desktops.pin_to_all_desktops = [](shell::App&, const all_desktops::AllDesktops&) {};
  m.hub_auth.start_hub_listener = [](hub_auth::HubAuth&, shell::App&) { return Answer(Json(49152)); };
  m.secret_store.load = [](secret_store::TokenStore&) { return Answer(Json("load")); };
  // Both tokens are strings, and swapping them would still compile. Writing them under separate
  // keys makes a swap visible in the answer.
  m.secret_store.store = [](secret_store::TokenStore&, std::string access_token, std::string refresh_token) {
    return Answer(Json{{"access", access_token}, {"refresh", refresh_token}});
  };
  m.secret_store.clear = [](secret_store::TokenStore&) { return Answer(Json("clear")); };
  return m;
}

// Built from the module's own constant, so the rows follow its wording. It is a named string at
// namespace scope because ArgCase keeps only the pointer from c_str(), which must stay valid for
// as long as the tests run.
const std::string kOwnerRefusal = "error " + std::string(native_audio::kInvalidOwner);

// get_app_info's answer, as outcome() writes it.
const std::string kAppInfoAnswer = fmt::format(R"(ok "Velkaro Tolvek v{}")", kVersion);

// The registry that the state commands look their objects up in, filled with one object for each
// module that needs one. A new command that takes a further state type needs a line here, or its
// rows answer `state not managed for command`.
struct Registered {
  Registered() {
    EXPECT_TRUE(states.manage<speechmike::SpeechMikeState>().ok());
    EXPECT_TRUE(states
                    .manage<native_audio::NativeAudioState>(std::make_shared<fake::FakeAudioBackend>(),
                                                            std::make_shared<fake::FakeLoopbackSource>())
                    .ok());
    // The modules' objects over facilities that the doubles never reach.
    EXPECT_TRUE(states.manage<injector::Injector>(injector::PasteBackends{}).ok());
    // DeepText is built with the injector taken out of the registry, so the Injector has to be
    // managed before this line.
    EXPECT_TRUE(
        states.manage<deep_text::DeepText>(deep_text::DeepTextBackends{}, states.get<injector::Injector>()).ok());
    EXPECT_TRUE(states.manage<hub_auth::HubAuth>(network).ok());
    EXPECT_TRUE(states.manage<all_desktops::AllDesktops>(all_desktops::DesktopsSource{}).ok());
    EXPECT_TRUE(states.manage<secret_store::TokenStore>(secrets).ok());
  }
  // Declared before `states` on purpose: members are destroyed in reverse order, so the fakes
  // outlive the HubAuth and TokenStore that were built with them. The constructor's body also
  // finds them ready.
  fake::FakeLoopbackNetwork network;
  fake::FakeSecretService secrets;
  shell::StateRegistry states;
};

// A marker for call(), which compares it by content and then passes no JSON at all. It is not
// valid JSON, so it cannot be mistaken for the text of a body and must not be given to
// Json::parse.
constexpr const char* kBytes = "<bytes>";

// "ok <json>", "error <text>", or "not found".
std::string outcome(const std::optional<Answer>& answer) {
  // An empty optional means that no command has that name. It is kept apart from an error, which a
  // command that was found has answered. dump() writes compact JSON with accented letters
  // unescaped and keeps the `.0` of a whole floating-point number, so a clamped score reads `1.0`
  // and not `1`.
  if (!answer) return "not found";
  return answer->ok() ? "ok " + answer->value().dump() : "error " + answer->error();
}

// One dispatch from start to end, with a new app, new states and newly joined tables, so nothing a
// row does can change the answer of the next. Malformed JSON in a row throws from Json::parse and
// fails that test.
std::string call(const Modules& modules, std::string_view name, std::string_view args_json) {
  fake::FakeApp app;
  Registered registered;
  const Json args = args_json == kBytes ? Json() : Json::parse(args_json);
  // The call holds a pointer to the arguments, so `args` must be a named object that lives until
  // dispatch returns. For kBytes the pointer is null, which is how a body of raw bytes is told
  // from JSON; the null Json made above is then only a placeholder.
  const CommandCall command{name, args_json == kBytes ? nullptr : &args};
  return outcome(modules.join().dispatch(command, app, registered.states));
}

// Plain pointers, so whatever a row points to must outlive the tests: string literals do, and the
// two expected texts that are computed are kept as constants at namespace scope.
struct ArgCase {
  const char* command;
  const char* args;  // JSON text, or kBytes for a raw byte body
  const char* expected;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the struct's
// namespace. Without it a failing row would be printed as the raw bytes of three pointers.
void PrintTo(const ArgCase& c, std::ostream* out) { *out << c.command << ' ' << c.args; }

class ArgumentTable : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentTable, AnswersOrForwards) {
  const ArgCase& c = GetParam();
  EXPECT_EQ(call(echo_modules(), c.command, c.args), c.expected) << c.command << " " << c.args;
}

// Rows worth copying for a new command cover a missing key, null, a wrong type and a byte body. A
// required key refuses null as a wrong type, while an optional one takes it as absent. Parameters
// are read in the command's order and not the body's: `{"maxUnits":-2,"settleMs":-1}` complains
// about `settleMs`. A number out of range is either clamped, as 7.5 becomes a score of 1.0, or
// refused, as 256 is for a byte. The refused long owner has 33 characters.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, ArgumentTable,
    ::testing::Values(
        // Required boolean.
        ArgCase{"set_dock_visible", "{}",
                "error invalid args `visible` for command `set_dock_visible`: command set_dock_visible missing "
                "required key visible"},
        ArgCase{"set_dock_visible", R"({"visible":"x"})",
                "error invalid args `visible` for command `set_dock_visible`: invalid type: string \"x\", expected "
                "a boolean"},
        ArgCase{"set_dock_visible", R"({"visible":null})",
                "error invalid args `visible` for command `set_dock_visible`: invalid type: null, expected a "
                "boolean"},
        ArgCase{"set_dock_visible", R"({"visible":false,"other":"ignored"})", "ok null"},
        ArgCase{"set_dock_visible", kBytes,
                "error invalid args `visible` for command `set_dock_visible`: command set_dock_visible expected a "
                "value for key visible but the IPC call used a bytes payload"},
        // A body that is not an object has no keys.
        ArgCase{"set_dock_visible", "[true]",
                "error invalid args `visible` for command `set_dock_visible`: command set_dock_visible missing "
                "required key visible"},
        // Required string.
        ArgCase{"inject_text", R"({"text":"Tension artérielle normale."})",
                R"(ok {"text":"Tension artérielle normale."})"},
        ArgCase{"inject_text", R"({"text":5})",
                "error invalid args `text` for command `inject_text`: invalid type: integer `5`, expected a string"},
        ArgCase{"inject_text", R"({"text":null})",
                "error invalid args `text` for command `inject_text`: invalid type: null, expected a string"},
        // Optional window the text is for.
        ArgCase{"inject_text", R"({"text":"a","target":41943041})", R"(ok {"text":"a","target":41943041})"},
        ArgCase{"inject_text", R"({"text":"a","target":null})", R"(ok {"text":"a"})"},
        ArgCase{
            "inject_text", R"({"text":"a","target":"fenêtre"})",
            "error invalid args `target` for command `inject_text`: invalid type: string \"fenêtre\", expected u64"},
        ArgCase{"injection_target", "{}", R"(ok {"window":7,"own":false})"},
        ArgCase{"apply_system_audio_ducking", R"({"mode":"off"})", "ok null"},
        ArgCase{"apply_system_audio_ducking", R"({"mode":true})",
                "error invalid args `mode` for command `apply_system_audio_ducking`: invalid type: boolean `true`, "
                "expected a string"},
        ArgCase{"apply_system_audio_ducking", "{}",
                "error invalid args `mode` for command `apply_system_audio_ducking`: command "
                "apply_system_audio_ducking missing required key mode"},
        // Optional unsigned integers, their defaults and bounds.
        ArgCase{"read_selection_clipboard", "{}", R"(ok {"settleMs":120,"maxUnits":3000})"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":null,"maxUnits":null})",
                R"(ok {"settleMs":120,"maxUnits":3000})"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":10000,"maxUnits":50000})",
                R"(ok {"settleMs":500,"maxUnits":20000})"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":500,"maxUnits":20000})",
                R"(ok {"settleMs":500,"maxUnits":20000})"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":0,"maxUnits":1})", R"(ok {"settleMs":0,"maxUnits":1})"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":-1})",
                "error invalid args `settleMs` for command `read_selection_clipboard`: invalid value: integer `-1`, "
                "expected u64"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":1.5})",
                "error invalid args `settleMs` for command `read_selection_clipboard`: invalid type: floating point "
                "`1.5`, expected u64"},
        ArgCase{"read_selection_clipboard", R"({"settleMs":"120"})",
                "error invalid args `settleMs` for command `read_selection_clipboard`: invalid type: string \"120\", "
                "expected u64"},
        // The first parameter that fails gives the answer.
        ArgCase{"read_selection_clipboard", R"({"maxUnits":-2,"settleMs":-1})",
                "error invalid args `settleMs` for command `read_selection_clipboard`: invalid value: integer `-1`, "
                "expected u64"},
        ArgCase{"read_selection_clipboard", R"({"maxUnits":[]})",
                "error invalid args `maxUnits` for command `read_selection_clipboard`: invalid type: sequence, "
                "expected u64"},
        ArgCase{"read_selection_clipboard", kBytes,
                "error invalid args `settleMs` for command `read_selection_clipboard`: command "
                "read_selection_clipboard expected a value for key settleMs but the IPC call used a bytes payload"},
        ArgCase{"read_caret_window", "{}", R"(ok {"before":1500,"after":1500})"},
        ArgCase{"read_caret_window", R"({"before":40,"after":null})", R"(ok {"before":40,"after":1500})"},
        ArgCase{"read_caret_window", R"({"before":100000})", R"(ok {"before":100000,"after":1500})"},
        ArgCase{"read_caret_window", R"({"after":{}})",
                "error invalid args `after` for command `read_caret_window`: invalid type: map, expected u64"},
        // Byte arrays.
        ArgCase{"speechmike_set_led", R"({"report":[2,0,0,0,0,0,12,0,0]})", R"(ok {"led":[2,0,0,0,0,0,12,0,0]})"},
        ArgCase{"speechmike_set_led", R"({"report":[2,1,0,256]})",
                "error invalid args `report` for command `speechmike_set_led`: invalid value: integer `256`, "
                "expected u8"},
        ArgCase{"speechmike_set_led", R"({"report":[2,-1]})",
                "error invalid args `report` for command `speechmike_set_led`: invalid value: integer `-1`, "
                "expected u8"},
        ArgCase{"speechmike_set_led", R"({"report":"020000"})",
                "error invalid args `report` for command `speechmike_set_led`: invalid type: string \"020000\", "
                "expected a sequence"},
        ArgCase{"speechmike_write_report", R"({"report":[13,0,0,0,0,0,0,0,1]})",
                R"(ok {"write":[13,0,0,0,0,0,0,0,1]})"},
        ArgCase{"speechmike_write_report", R"({"report":[13,"0"]})",
                "error invalid args `report` for command `speechmike_write_report`: invalid type: string \"0\", "
                "expected u8"},
        ArgCase{"speechmike_write_report", "{}",
                "error invalid args `report` for command `speechmike_write_report`: command "
                "speechmike_write_report missing required key report"},
        // Edits and the clamped score.
        ArgCase{
            "apply_text_edits",
            R"({"edits":[{"anchorBefore":"Le ","oldText":"patien","newText":"patient"}],"window":{"text":"Le patien","caretOffset":3}})",
            R"(ok {"edits":[["Le ","patien","patient"]],"minScore":0.65,"window":["Le patien",3]})"},
        ArgCase{
            "apply_text_edits",
            R"({"edits":[{"newText":"c","oldText":"b","anchorBefore":"a","score":3}],"minScore":1,"window":{"text":"Le patien","caretOffset":3}})",
            R"(ok {"edits":[["a","b","c"]],"minScore":1.0,"window":["Le patien",3]})"},
        ArgCase{"apply_text_edits", R"({"edits":[],"minScore":7.5,"window":{"text":"Le patien","caretOffset":3}})",
                R"(ok {"edits":[],"minScore":1.0,"window":["Le patien",3]})"},
        ArgCase{"apply_text_edits", R"({"edits":[],"minScore":-0.5,"window":{"text":"Le patien","caretOffset":3}})",
                R"(ok {"edits":[],"minScore":0.0,"window":["Le patien",3]})"},
        ArgCase{"apply_text_edits", R"({"edits":[],"minScore":null,"window":{"text":"Le patien","caretOffset":3}})",
                R"(ok {"edits":[],"minScore":0.65,"window":["Le patien",3]})"},
        ArgCase{"apply_text_edits", R"({"edits":[],"minScore":"haut","window":{"text":"Le patien","caretOffset":3}})",
                "error invalid args `minScore` for command `apply_text_edits`: invalid type: string \"haut\", "
                "expected f64"},
        ArgCase{"apply_text_edits",
                R"({"edits":[{"anchorBefore":"a","newText":"c"}],"window":{"text":"Le patien","caretOffset":3}})",
                "error invalid args `edits` for command `apply_text_edits`: missing field `oldText`"},
        ArgCase{
            "apply_text_edits",
            R"({"edits":[{"anchorBefore":"a","oldText":3,"newText":"c"}],"window":{"text":"Le patien","caretOffset":3}})",
            "error invalid args `edits` for command `apply_text_edits`: invalid type: integer `3`, expected a "
            "string"},
        ArgCase{"apply_text_edits", R"({"edits":["a"],"window":{"text":"Le patien","caretOffset":3}})",
                "error invalid args `edits` for command `apply_text_edits`: invalid type: string \"a\", expected "
                "struct EditInput"},
        ArgCase{"apply_text_edits", R"({"edits":{},"window":{"text":"Le patien","caretOffset":3}})",
                "error invalid args `edits` for command `apply_text_edits`: invalid type: map, expected a sequence"},
        ArgCase{"apply_text_edits", R"({"minScore":"haut","window":{"text":"Le patien","caretOffset":3}})",
                "error invalid args `edits` for command `apply_text_edits`: command apply_text_edits missing "
                "required key edits"},
        // The passage the edits are placed in.
        ArgCase{"apply_text_edits", R"({"edits":[]})",
                "error invalid args `window` for command `apply_text_edits`: command apply_text_edits missing "
                "required key window"},
        ArgCase{"apply_text_edits", R"({"edits":[],"window":{"text":"Le patien"}})",
                "error invalid args `window` for command `apply_text_edits`: missing field `caretOffset`"},
        ArgCase{"apply_text_edits", R"({"edits":[],"window":"Le patien"})",
                "error invalid args `window` for command `apply_text_edits`: invalid type: string \"Le patien\", "
                "expected struct ShownPassage"},
        // Optional string and boolean after the injected state.
        ArgCase{"start_native_capture", "{}", R"(ok {"owner":"default","deviceName":null,"captureSystemAudio":null})"},
        ArgCase{"start_native_capture", R"({"deviceName":"Micro USB","captureSystemAudio":true,"owner":"ambient"})",
                R"(ok {"owner":"ambient","deviceName":"Micro USB","captureSystemAudio":true})"},
        ArgCase{"start_native_capture", R"({"captureSystemAudio":"oui"})",
                "error invalid args `captureSystemAudio` for command `start_native_capture`: invalid type: string "
                "\"oui\", expected a boolean"},
        ArgCase{"start_native_capture", kBytes,
                "error invalid args `deviceName` for command `start_native_capture`: command start_native_capture "
                "expected a value for key deviceName but the IPC call used a bytes payload"},
        // Commands without keys ignore the body, bytes included.
        ArgCase{"get_app_info", kBytes, kAppInfoAnswer.c_str()},
        ArgCase{"get_platform", R"({"platform":"windows"})", R"(ok "linux")"},
        ArgCase{"stop_native_capture", "{}", R"(ok "stop default")"},
        ArgCase{"pause_native_capture", R"({"owner":null})", R"(ok "pause default")"},
        ArgCase{"resume_native_capture", R"({"owner":"dictation-2_B"})", R"(ok "resume dictation-2_B")"},
        // The owner names a capture in every event: a short plain id only.
        ArgCase{"stop_native_capture", R"({"owner":""})", kOwnerRefusal.c_str()},
        ArgCase{"start_native_capture", R"({"owner":"dictée"})", kOwnerRefusal.c_str()},
        ArgCase{"pause_native_capture", R"({"owner":"a b"})", kOwnerRefusal.c_str()},
        ArgCase{"resume_native_capture", R"({"owner":"abcdefghijklmnopqrstuvwxyz0123456"})", kOwnerRefusal.c_str()},
        ArgCase{"stop_native_capture", R"({"owner":7})",
                "error invalid args `owner` for command `stop_native_capture`: invalid type: integer `7`, expected "
                "a string"},
        ArgCase{"speechmike_get_status", kBytes, R"(ok "status")"},
        ArgCase{"speechmike_get_diagnostics", "{}", R"(ok "diagnostics")"},
        ArgCase{"start_hub_listener", kBytes, "ok 49152"}, ArgCase{"auth_tokens_load", kBytes, R"(ok "load")"},
        ArgCase{"auth_tokens_clear", R"({"accessToken":"ignoré"})", R"(ok "clear")"},
        // Two required strings; an empty refresh token is still a string.
        ArgCase{"auth_tokens_store", R"({"accessToken":"eyJ.a.b","refreshToken":"r-1","extra":true})",
                R"(ok {"access":"eyJ.a.b","refresh":"r-1"})"},
        ArgCase{"auth_tokens_store", R"({"accessToken":"eyJ.a.b","refreshToken":""})",
                R"(ok {"access":"eyJ.a.b","refresh":""})"},
        ArgCase{"auth_tokens_store", "{}",
                "error invalid args `accessToken` for command `auth_tokens_store`: command auth_tokens_store missing "
                "required key accessToken"},
        ArgCase{"auth_tokens_store", R"({"accessToken":"eyJ.a.b"})",
                "error invalid args `refreshToken` for command `auth_tokens_store`: command auth_tokens_store "
                "missing required key refreshToken"},
        ArgCase{"auth_tokens_store", R"({"access_token":"eyJ.a.b","refresh_token":"r-1"})",
                "error invalid args `accessToken` for command `auth_tokens_store`: command auth_tokens_store missing "
                "required key accessToken"},
        ArgCase{"auth_tokens_store", R"({"accessToken":"eyJ.a.b","refreshToken":null})",
                "error invalid args `refreshToken` for command `auth_tokens_store`: invalid type: null, expected a "
                "string"},
        ArgCase{"auth_tokens_store", R"({"accessToken":{"token":"eyJ.a.b"},"refreshToken":7})",
                "error invalid args `accessToken` for command `auth_tokens_store`: invalid type: map, expected a "
                "string"},
        ArgCase{"auth_tokens_store", kBytes,
                "error invalid args `accessToken` for command `auth_tokens_store`: command auth_tokens_store "
                "expected a value for key accessToken but the IPC call used a bytes payload"},
        ArgCase{"pin_floating_windows_to_all_desktops", kBytes, "ok null"}));

// An error that comes from the module must reach the page as it is, without the `invalid args`
// wording that the dispatcher puts around its own errors, because the code at its start is what
// tells one failure from another.
TEST(Dispatcher, ModuleErrorTextsPassThroughUnchanged) {
  Modules modules = echo_modules();
  modules.injector.inject_text = [](injector::Injector&, const std::string&, std::optional<uint64_t>) {
    return Answer(make_error("CLIPBOARD_SET_FAILED: occupé"));
  };
  EXPECT_EQ(call(modules, "inject_text", R"({"text":"x"})"), "error CLIPBOARD_SET_FAILED: occupé");
}

// 256 does not fit a byte. The whole report must be refused before the module is called; if it
// were narrowed instead, the 256 would become 0 and a wrong report would go out.
TEST(Dispatcher, ArgumentErrorNeverReachesTheModule) {
  int led_calls = 0;
  Modules modules = echo_modules();
  // Captures the counter by reference, which is enough because call() returns only after the
  // dispatch is over and keeps nothing of `modules`.
  modules.speechmike.set_led = [&](speechmike::SpeechMikeState&, std::vector<uint8_t>) {
    ++led_calls;
    return Answer(Json(nullptr));
  };
  // rfind with position 0 can match only at the start of the text, so this asks whether the answer
  // begins with `error `. The exact wording is left to the argument table.
  EXPECT_NE(call(modules, "speechmike_set_led", R"({"report":[2,256]})").rfind("error ", 0), std::string::npos);
  EXPECT_EQ(led_calls, 0);
}

// Compares addresses, so a handler that worked on a copy of the state, or on an object of its own,
// would fail even if it gave the right answer. The pointers are `const void*` because the two
// states have different types.
TEST(Dispatcher, StateCommandsGetTheRegisteredObjects) {
  fake::FakeApp app;
  Registered registered;
  const void* seen_speechmike = nullptr;
  const void* seen_audio = nullptr;
  Modules modules = echo_modules();
  modules.speechmike.write_report = [&](speechmike::SpeechMikeState& state, std::vector<uint8_t>) {
    seen_speechmike = &state;
    return Answer(Json(nullptr));
  };
  // The arguments this double ignores are declared `auto` and take their types from the slot's
  // signature. `auto&` binds to the owner, which is passed as a reference to a const string.
  modules.native_audio.start = [&](shell::App&, native_audio::NativeAudioState& state, auto&, auto, auto, auto) {
    seen_audio = &state;
    return Answer(Json(nullptr));
  };
  // Named objects, because the calls below hold their addresses.
  const Json report = Json::parse(R"({"report":[13,0,0,0,0,0,0,0,0]})");
  const Json empty = Json::object();
  const Dispatcher dispatcher = modules.join();
  // Shows only that the command was found, since an answer that holds an error would pass as well.
  // The proof that the double ran is the address it stored: had it not run, the pointer would
  // still be null and the comparison at the end would fail.
  ASSERT_TRUE(dispatcher.dispatch({"speechmike_write_report", &report}, app, registered.states));
  ASSERT_TRUE(dispatcher.dispatch({"start_native_capture", &empty}, app, registered.states));
  EXPECT_EQ(seen_speechmike, &registered.states.get<speechmike::SpeechMikeState>());
  EXPECT_EQ(seen_audio, &registered.states.get<native_audio::NativeAudioState>());
}

TEST(Dispatcher, MissingStateIsAnErrorNotACrash) {
  fake::FakeApp app;
  // Nothing is managed here, unlike in Registered, so the first lookup of a state has to fail.
  shell::StateRegistry empty_registry;
  // Every module's object is reached the same way; the arguments are valid.
  const std::pair<const char*, const char*> calls[] = {
      {"speechmike_get_status", "{}"},
      {"inject_text", R"({"text":"a"})"},
      {"read_caret_window", "{}"},
      {"start_hub_listener", "{}"},
      {"pin_floating_windows_to_all_desktops", "{}"},
      {"auth_tokens_load", "{}"},
  };
  for (const auto& [name, text] : calls) {
    const Json args = Json::parse(text);
    // The message names the command that was called and not the type that is absent, so one format
    // fits all the rows. With valid arguments it cannot be confused with an argument error.
    EXPECT_EQ(outcome(echo_modules().join().dispatch({name, &args}, app, empty_registry)),
              fmt::format("error state not managed for command `{}`", name));
  }
}

TEST(Dispatcher, EveryNameOfTheTableIsDispatched) {
  // The names the pages call, as the bridge contract declares them.
  const std::set<std::string> declared = declared_command_names();
  // Without names the comparisons could hold between two empty lists and the loop at the end would
  // check nothing, so an empty contract stops the test here.
  ASSERT_FALSE(declared.empty());
  const auto& names = command_names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), declared);
  // The comparison above goes through a set, which hides repeats: a list of `a`, `b`, `b` equals
  // the set of `a` and `b`. Comparing the sizes, 3 against 2, brings the repeat out.
  EXPECT_EQ(names.size(), declared.size()) << "a name is listed twice";
  // The doubles above stand for every linked table.
  EXPECT_EQ(echo_modules().join().names(), names);
  // An empty object is not a valid body for several commands; auth_tokens_store, for one, answers
  // that `accessToken` is missing. That still proves the name is dispatched, so only `not found`
  // counts as a failure.
  for (const std::string& name : declared) EXPECT_NE(call(echo_modules(), name, "{}"), "not found") << name;
}

TEST(Dispatcher, ANameDeclaredTwiceIsRefused) {
  // A handler to fill the tables with. Its answer plays no part, since join() has to refuse the
  // tables before anything can be called.
  const auto answer_null = [](const Invocation&) { return Answer(Json(nullptr)); };
  struct Case {
    const char* what;
    std::vector<CommandTable> tables;
    std::string error;
  };
  // A repeat is refused whether it lies in two copies of a table, in two different tables or
  // within a single one. In the first case all the names are repeated, yet the error names just
  // one command.
  const Case cases[] = {
      {"the same table twice",
       {small_command_table(), small_command_table()},
       "command `get_app_info` is declared twice"},
      {"a module reusing another's name",
       {injector::command_table(), {{"get_platform", answer_null}}, small_command_table()},
       "command `get_platform` is declared twice"},
      {"one table naming a command twice",
       {{{"read", answer_null}, {"write", answer_null}, {"read", answer_null}}},
       "command `read` is declared twice"},
  };
  for (const Case& c : cases) {
    auto joined = Dispatcher::join(c.tables);
    // Fatal, because the next line reads error(), which has a meaning only when the join failed.
    ASSERT_FALSE(joined.ok()) << c.what;
    EXPECT_EQ(joined.error(), c.error) << c.what;
  }
  // The counterpart to the refusals: the tables that the host links must join, so the check does
  // not turn down a valid set.
  EXPECT_TRUE(Dispatcher::join(linked_command_tables()).ok());
}

// Goes through invoke_handler and not through a dispatcher joined over the doubles. An empty
// result is what `not found` is made from; an error answer would mean that the name had been
// matched.
TEST(Dispatcher, NameMatchingIsExactAndCaseSensitive) {
  fake::FakeApp app;
  Registered registered;
  const Json args = Json::object();
  // Apart from the empty one, these differ from a real command only in case, in a space or newline
  // at one end, or by one character at the end. They fail if the lookup folds case, trims, or
  // accepts a prefix or a longer name.
  for (std::string_view name : {"Get_Platform", "GET_APP_INFO", "get_platform ", " get_platform", "", "get_platfor",
                                "get_platformx", "inject_text\n", "pin_floating_windows_to_all_desktops_"}) {
    // The quotes in the message make a leading or trailing space visible.
    EXPECT_FALSE(invoke_handler({name, &args}, app, registered.states)) << '"' << name << '"';
  }
  // A name longer than every command's must not read past the index.
  const std::string long_name(200, 'a');
  // 200 characters, far longer than the longest command in these tests.
  EXPECT_FALSE(invoke_handler({long_name, &args}, app, registered.states));
}

// Like ArgCase, but `args` is always JSON text: the test parses it directly, so kBytes cannot be
// used here.
struct SmallCase {
  const char* command;
  const char* args;
  const char* expected;
};

void PrintTo(const SmallCase& c, std::ostream* out) { *out << c.command << ' ' << c.args; }

class SmallCommands : public ::testing::TestWithParam<SmallCase> {};

// Sends the call through invoke_handler, with no doubles in between, so the expected texts are the
// answers of the commands themselves.
TEST_P(SmallCommands, AnswerExactly) {
  const SmallCase& c = GetParam();
  fake::FakeApp app;
  Registered registered;
  const Json args = Json::parse(c.args);
  EXPECT_EQ(outcome(invoke_handler({c.command, &args}, app, registered.states)), c.expected);
}

// The insets are floating-point numbers and appear as `0.0`, in the order top, right, bottom,
// left. A command with nothing to report answers `null`, which outcome() writes as `ok null`; that
// differs from an empty optional, which would read `not found`.
INSTANTIATE_TEST_SUITE_P(Dispatcher, SmallCommands,
                         ::testing::Values(SmallCase{"get_app_info", R"({"extra":1})", kAppInfoAnswer.c_str()},
                                           SmallCase{"get_platform", "{}", R"(ok "linux")"},
                                           SmallCase{"set_dock_visible", R"({"visible":false})", "ok null"},
                                           SmallCase{"set_dock_visible", R"({"visible":true})", "ok null"},
                                           SmallCase{"apply_system_audio_ducking", R"({"mode":"off"})", "ok null"},
                                           SmallCase{"apply_system_audio_ducking", R"({"mode":""})", "ok null"},
                                           SmallCase{"restore_system_audio", "{}", "ok null"},
                                           SmallCase{"screen_work_area_insets", "{}",
                                                     R"(ok {"top":0.0,"right":0.0,"bottom":0.0,"left":0.0})"},
                                           SmallCase{"request_system_audio_permission", "{}", "ok true"},
                                           SmallCase{"accessibility_permission_granted", "{}", "ok true"},
                                           // Only the tray starts the end of the application.
                                           SmallCase{"quit_after_saves", "{}",
                                                     "error aucune fin de l'application demandée"}));

// Shells whose run-on-main-thread refuses the task, or accepts it and drops
// it without running it.
class RefusingApp : public fake::FakeApp {
 public:
  // Fails at once and lets go of the task, so the pin wrapper must hand back this text and must
  // not start waiting for a task that will not run.
  Status run_on_main_thread(std::function<void()>) override { return make_error("la boucle d'événements est arrêtée"); }
};
// The harder case of the two: the shell reports success, so the wrapper has no error to pass on
// and has to notice by itself that the task is gone.
class DroppingApp : public fake::FakeApp {
 public:
  // `{}` is a Status without an error. The task is destroyed with the parameter when the call
  // ends, and that destruction is the only sign a waiting caller can get; one that waited for the
  // task's own result alone would hang.
  Status run_on_main_thread(std::function<void()>) override { return {}; }
};

// Counts the pins and records the thread they ran on. The double may run on the test's thread
// while pin() waits on another, which is why both fields are atomic.
struct PinProbe {
  Modules modules = echo_modules();
  std::atomic<int> calls{0};
  std::atomic<bool> on_main_thread{false};
  PinProbe() {
    // The double keeps `this`, so the probe must stay where it was built and outlive the dispatch.
    // Its atomic members already rule out copying and moving it.
    modules.all_desktops.pin_to_all_desktops = [this](shell::App& app, const all_desktops::AllDesktops&) {
      // Asked inside the double, at the moment of the pin. Asking in pin() would tell about the
      // thread that calls and not about the one that does the work.
      on_main_thread = app.is_main_thread();
      ++calls;
    };
  }
  // The registry is local to this call, on the stack of the calling thread. The pin therefore has
  // to be finished, refused or dropped by the time dispatch returns, since the AllDesktops object
  // it is given goes away right after.
  std::string pin(shell::App& app) {
    Registered registered;
    const Json args = Json::object();
    return outcome(modules.join().dispatch({"pin_floating_windows_to_all_desktops", &args}, app, registered.states));
  }
};

// The app is built on the test's thread, which the fake takes as its main thread. If the wrapper
// queued the task here and then waited, the only thread able to run it would be the one that is
// blocked.
TEST(PinWrapper, OnTheMainThreadPinsAtOnceAndAnswersNull) {
  fake::FakeApp app;  // no floating window at all
  PinProbe probe;
  EXPECT_EQ(probe.pin(app), "ok null");
  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(probe.on_main_thread);
  // Nothing is left in the queue, so the one call counted above ran within the dispatch and no
  // second pin is still to come.
  EXPECT_EQ(app.queued_tasks(), 0u);
}

// The call is made on the main thread and still gets the refusal. So the wrapper goes through
// run_on_main_thread there as well and does not call the module directly.
TEST(PinWrapper, RefusedTaskAnswersTheShellsText) {
  RefusingApp app;
  PinProbe probe;
  EXPECT_EQ(probe.pin(app), "error la boucle d'événements est arrêtée");
  EXPECT_EQ(probe.calls, 0);
}

// The shell's success must not be read as a pin that was done: the answer is an error and the
// count stays 0. If the wrapper missed the loss of the task, this test would hang rather than
// fail.
TEST(PinWrapper, TaskDroppedUnrunAnswersClosedChannel) {
  DroppingApp app;
  PinProbe probe;
  EXPECT_EQ(probe.pin(app), "error receiving on a closed channel");
  EXPECT_EQ(probe.calls, 0);
}

// The test's thread plays the event loop while a second thread makes the call. The pin must run on
// the first, and the second must get its answer only after that.
TEST(PinWrapper, FromAnotherThreadWaitsForTheMainThread) {
  fake::FakeApp app;
  PinProbe probe;
  std::atomic<bool> answered{false};
  // A plain string, although two threads use it: the caller writes it before it sets `answered`,
  // and it is read here only after join().
  std::string answer;
  std::thread caller([&] {
    answer = probe.pin(app);
    answered = true;
  });
  // Joining straight away would lock up, with the caller waiting for its task and this thread
  // waiting for the caller. Draining in a loop is needed because the task may not be queued yet on
  // the first rounds; yielding gives the caller time to get there.
  while (!answered) {
    app.drain_tasks();
    std::this_thread::yield();
  }
  // Needed before `answer` is read, and because destroying a std::thread that was not joined ends
  // the process.
  caller.join();
  EXPECT_EQ(answer, "ok null");
  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(probe.on_main_thread);
}

TEST(PinWrapper, FromAnotherThreadWithTheLoopGoneAnswersTheShellsText) {
  fake::FakeApp app;
  // Set before the thread starts, so the caller cannot see the loop as still running.
  app.loop_gone = true;
  PinProbe probe;
  std::string answer;
  // No tasks are drained here, so the join returns only if the wrapper answers without help from
  // the main thread. One that waited regardless of the shell's error would block the test for
  // good.
  std::thread([&] { answer = probe.pin(app); }).join();
  EXPECT_EQ(answer, "error event loop is gone");
  EXPECT_EQ(probe.calls, 0);
}

}  // namespace
}  // namespace tolvek::commands
