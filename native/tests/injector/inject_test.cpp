// The paste and its typing fallback against in-process fakes of the
// clipboard and of the keyboard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "injector/inject.h"
#include "injector/modifiers.h"
#include "injector/paste.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_input.h"

namespace tolvek::injector {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// GoogleTest runs this set-up once before the first test. The log therefore writes with its
// default directives whichever tests are selected, and Rig::inject can capture its lines from
// stdout.
class DefaultLogger : public ::testing::Environment {
 public:
  void SetUp() override { log::install(log::Filter(log::default_directives()), false); }
};
// Registration has to come before RUN_ALL_TESTS, which a namespace-scope initializer ensures
// without a main of our own. GoogleTest takes ownership of the environment and deletes it.
const auto* const kLogger = ::testing::AddGlobalTestEnvironment(new DefaultLogger);

// Holds characters of two and three UTF-8 bytes. The word "fièvre" must stay in it: the check that
// the text does not reach the log searches for that word and would prove nothing without it.
const std::string kDictated = "Patient âgé de 52 ans, fièvre à 39 °C, SpO₂ 97 %.";

// The user's clipboard before the paste: a text and an image.
platform::ClipboardContent users_clipboard() {
  // The image needs its explicit length of 10, since its last two bytes are NUL and a plain
  // literal would stop before them. The text must stay the first item, because
  // After::FirstItemOnly compares with index 0.
  return {{"UTF8_STRING", "UTF8_STRING", 8, "ordonnance du matin"},
          {"image/png", "image/png", 8, std::string("\x89PNG\r\n\x1a\n\0\0", 10)}};
}

// A fresh clipboard, keyboard journal and pause list for one run, wired into the services the
// injector takes. The services refer to this object's own members through a reference and captured
// `this`, so a copied or moved Rig would still act on the old one.
struct Rig {
  fake::FakeClipboard clipboard;
  // Shared with the inputs opened from it, so a test can read the events after the command has let
  // go of its input.
  std::shared_ptr<fake::InputJournal> keys = std::make_shared<fake::InputJournal>();
  // Pauses asked for, in milliseconds. They are recorded instead of slept, so the tests run at
  // once and can tell one kind of wait from another by its length.
  std::vector<long> pauses;
  PasteServices services{clipboard, [this] { return fake::FakeInput::open(keys); },
                         [this](milliseconds pause) { pauses.push_back(pause.count()); }};

  Rig() { clipboard.content = users_clipboard(); }

  // Runs the command and answers its result with what it logged.
  std::pair<Result<shell::Json>, std::string> inject(const std::string& text,
                                                     std::optional<uint64_t> target = std::nullopt) {
    ::testing::internal::CaptureStdout();
    auto answer = inject_with(services, text, target);
    // Flushed before the capture ends, so that the command's last lines are part of the text
    // returned.
    log::flush();
    return {std::move(answer), ::testing::internal::GetCapturedStdout()};
  }
};

// What the clipboard holds at the end. FirstItemOnly is the trace of a restore that fails part
// way: the text is back, the image is not.
enum class After { Users, Dictated, FirstItemOnly };

// One row of the table below: what is made to fail, then what the paste alone and the whole
// command must each report. `arrange` is applied to two separate rigs, so it must give the same
// set-up each time it runs.
struct FailurePoint {
  std::string name;
  std::function<void(Rig&)> arrange;
  std::string paste_code;  // empty: the paste succeeds
  std::string answer;      // empty: null; else a part of the error text
  // Whether the whole text went through the keyboard instead. A row with neither a paste nor
  // typing must carry an error in `answer`.
  bool typed;
  After clipboard_after;
  std::string warning;  // a part of the WARN line; empty: none
  // The answer, when the command succeeds.
  std::string delivery = "pasted";
  // Compared only when the command succeeds, so rows that expect an error leave it at its default.
  bool restored = true;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const FailurePoint& point, std::ostream* out) { *out << point.name; }
};

class InjectFailureTest : public ::testing::TestWithParam<FailurePoint> {};

TEST_P(InjectFailureTest, AnswersTypesAndLeavesTheClipboard) {
  const FailurePoint& point = GetParam();
  Rig rig;
  point.arrange(rig);

  // The paste alone, as the text-editing commands call it.
  {
    // A rig of its own, because a paste uses up the arranged state, such as the number of opens
    // that still fail, and changes the clipboard and the journal.
    Rig paste_rig;
    point.arrange(paste_rig);
    const PasteReport report = paste_with(paste_rig.services, kDictated, milliseconds(250));
    if (point.paste_code.empty()) {
      EXPECT_TRUE(report.status) << report.status.error();
    } else {
      ASSERT_FALSE(report.status);
      // The code comes first and is followed by ": ", so a caller can tell the failures apart by
      // their prefix.
      EXPECT_THAT(report.status.error(), ::testing::StartsWith(point.paste_code + ": "));
    }
  }

  auto [answer, logged] = rig.inject(kDictated);
  if (point.answer.empty()) {
    EXPECT_TRUE(answer.ok()) << answer.error();
    // EXPECT_TRUE does not end the test, so the value is read only after this second look.
    if (answer.ok()) {
      EXPECT_EQ(*answer, (shell::Json{{"delivery", point.delivery}, {"clipboardRestored", point.restored}}));
    }
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_THAT(answer.error(), HasSubstr(point.answer));
  }
  EXPECT_EQ(rig.keys->typed, point.typed ? kDictated : "");
  // Holds for the rows that refuse a key event too: a Ctrl left down would turn the user's next
  // letters into shortcuts.
  EXPECT_THAT(rig.keys->held, IsEmpty()) << "a key stayed down";
  EXPECT_FALSE(rig.clipboard.is_open);

  switch (point.clipboard_after) {
    case After::Users:
      EXPECT_EQ(rig.clipboard.content, users_clipboard());
      break;
    case After::Dictated:
      EXPECT_EQ(rig.clipboard.content, fake::FakeClipboard::text_content(kDictated));
      break;
    case After::FirstItemOnly:
      EXPECT_THAT(rig.clipboard.content, ElementsAre(users_clipboard()[0]));
      break;
  }

  if (point.warning.empty()) {
    EXPECT_THAT(logged, Not(HasSubstr("WARN")));
  } else {
    // The warning comes from the command, not from the paste, which only reports its status.
    EXPECT_THAT(logged, HasSubstr("WARN velkaro_tolvek_lib::commands: inject_text : "));
    EXPECT_THAT(logged, HasSubstr(point.warning));
  }
  EXPECT_THAT(logged, Not(HasSubstr("fièvre"))) << "the dictated text reached the log";
}

// Begins with the parenthesis that closes "collage KO (", so a row gives the error text and
// appends this: "collage KO (CLIPBOARD_OPEN_FAILED: open refusé" becomes "… open refusé) → repli
// type_text".
const std::string kTypingFallback = ") → repli type_text";

// Rows follow the steps of a paste. Up to the press of Ctrl, a failure falls back to typing. Key
// events 1 to 4 are Ctrl down, V down, V up, Ctrl up: a refused V down gives an error without
// typing, and from V up on the text counts as pasted, so a failure is only logged and typing it
// again would double it. With 10 failing opens the eleventh attempt succeeds. When the input
// cannot be opened, the fallback fails as well, as it needs the same input.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, InjectFailureTest,
    ::testing::Values(
        FailurePoint{"nothing_fails", [](Rig&) {}, "", "", false, After::Users, ""},
        FailurePoint{"open_fails_a_few_times", [](Rig& r) { r.clipboard.open_failures_left = 10; }, "", "", false,
                     After::Users, ""},
        FailurePoint{"open", [](Rig& r) { r.clipboard.opens_allowed = 0; }, "CLIPBOARD_OPEN_FAILED", "", true,
                     After::Users, "collage KO (CLIPBOARD_OPEN_FAILED: open refusé" + kTypingFallback, "typed"},
        FailurePoint{"snapshot", [](Rig& r) { r.clipboard.fail.insert("snapshot"); }, "CLIPBOARD_SNAPSHOT_FAILED", "",
                     true, After::Users, "collage KO (CLIPBOARD_SNAPSHOT_FAILED: snapshot refusé" + kTypingFallback,
                     "typed"},
        FailurePoint{"set", [](Rig& r) { r.clipboard.fail.insert("set_text"); }, "CLIPBOARD_SET_FAILED", "", true,
                     After::Users, "collage KO (CLIPBOARD_SET_FAILED: set_text refusé" + kTypingFallback, "typed"},
        FailurePoint{"input_unavailable", [](Rig& r) { r.keys->fail_open = true; }, "PASTE_KEYS_FAILED",
                     "saisie indisponible", false, After::Users,
                     "collage KO (PASTE_KEYS_FAILED: saisie indisponible" + kTypingFallback},
        FailurePoint{"ctrl_down", [](Rig& r) { r.keys->fail_key_event = 1; }, "PASTE_KEYS_FAILED", "", true,
                     After::Users, "collage KO (PASTE_KEYS_FAILED: touche refusée" + kTypingFallback, "typed"},
        FailurePoint{"v_down", [](Rig& r) { r.keys->fail_key_event = 2; }, "PASTE_KEYS_FAILED",
                     "PASTE_KEYS_FAILED: touche refusée", false, After::Users,
                     "collage KO (PASTE_KEYS_FAILED: touche refusée) → pas de repli"},
        FailurePoint{"v_up", [](Rig& r) { r.keys->fail_key_event = 3; }, "PASTE_KEYS_FAILED", "", false, After::Users,
                     "collage fait, fin KO (PASTE_KEYS_FAILED: touche refusée)"},
        FailurePoint{"ctrl_up", [](Rig& r) { r.keys->fail_key_event = 4; }, "PASTE_KEYS_FAILED", "", false,
                     After::Users, "collage fait, fin KO (PASTE_KEYS_FAILED"},
        FailurePoint{"reopen", [](Rig& r) { r.clipboard.opens_allowed = 1; }, "CLIPBOARD_REOPEN_FAILED", "", false,
                     After::Dictated, "collage fait, fin KO (CLIPBOARD_REOPEN_FAILED: open refusé)", "pasted", false},
        FailurePoint{"restore", [](Rig& r) { r.clipboard.fail.insert("restore"); }, "CLIPBOARD_RESTORE_FAILED", "",
                     false, After::FirstItemOnly, "collage fait, fin KO (CLIPBOARD_RESTORE_FAILED: restore refusé)", "pasted",
                     false},
        // The application did not take the text within the wait: it stays on
        // the clipboard, so that a late Ctrl+V still pastes it.
        FailurePoint{"not_fetched", [](Rig& r) { r.clipboard.fetch = platform::FetchState::Waiting; }, "", "",
                     false, After::Dictated, "", "left-on-clipboard", false},
        // A clipboard manager that serves a copy of the text: the application
        // may still fetch it there, so the user's content is not put back.
        FailurePoint{"manager_copies_before_the_fetch",
                     [](Rig& r) {
                       // Runs while the paste waits for the fetch. The new owner holds the same
                       // text as ours, and no fetch was seen before it took over, so the answer
                       // can only be "unconfirmed".
                       r.clipboard.during_wait = [](fake::FakeClipboard& c) {
                         c.take_over(fake::FakeClipboard::text_content(kDictated));
                       };
                     },
                     "", "", false, After::Dictated, "", "unconfirmed", false},
        // Once the application has the text, the copy of a manager gives way
        // to the user's content.
        FailurePoint{"manager_copies_after_the_fetch",
                     [](Rig& r) {
                       // Puts the application's fetch before the take-over. That order alone turns
                       // "unconfirmed" into "pasted" and lets the user's content replace the
                       // manager's copy.
                       r.clipboard.fetched_before_take_over = true;
                       r.clipboard.during_wait = [](fake::FakeClipboard& c) {
                         c.take_over(fake::FakeClipboard::text_content(kDictated));
                       };
                     },
                     "", "", false, After::Users, "", "pasted", true},
        FailurePoint{"serving_over_the_manager",
                     [](Rig& r) {
                       r.clipboard.fetched_before_take_over = true;
                       // With a manager as owner, the user's content goes back through serve, not
                       // restore, so this is the step to refuse here. The manager's copy of the
                       // dictated text then stays.
                       r.clipboard.fail.insert("serve");
                       r.clipboard.during_wait = [](fake::FakeClipboard& c) {
                         c.take_over(fake::FakeClipboard::text_content(kDictated));
                       };
                     },
                     "CLIPBOARD_RESTORE_FAILED", "", false, After::Dictated,
                     "collage fait, fin KO (CLIPBOARD_RESTORE_FAILED: serve refusé)", "pasted", false},
        FailurePoint{"open_then_typing",
                     [](Rig& r) {
                       r.clipboard.opens_allowed = 0;
                       // Both ways fail: the command answers with the error of the typing, the
                       // last thing tried, while the warning still tells that the fallback was
                       // taken.
                       r.keys->fail_typing = true;
                     },
                     "CLIPBOARD_OPEN_FAILED", "saisie refusée", false, After::Users, kTypingFallback}),
    [](const auto& info) { return info.param.name; });

TEST(InjectText, PasteAndTypingWaitForTheUserToLetGoOfModifiersAndGiveUpAfterASecond) {
  struct Case {
    const char* name;
    // How many looks at the modifiers find one held before they read as released.
    int polls_held;
    bool delivered;
  };
  // One look comes before each pause and one after the last, hence the + 1. A wait of N pauses
  // makes N + 1 looks, so the row with polls_in_wait + 1 held looks finds a modifier down at each
  // of them.
  const int polls_in_wait = static_cast<int>(kModifierWait / kModifierPoll) + 1;
  for (const bool clipboard : {true, false}) {
    for (const Case& c : {Case{"released at once", 0, true}, Case{"released within the wait", 5, true},
                          Case{"held beyond the wait", polls_in_wait + 1, false}}) {
      const std::string name = std::string(c.name) + (clipboard ? ", pasted" : ", typed");
      Rig rig;
      // With no open allowed, the paste fails before any key and the text is typed, which takes
      // the same wait through the other path.
      if (!clipboard) rig.clipboard.opens_allowed = 0;
      rig.keys->modifier_polls_held = c.polls_held;
      auto [answer, logged] = rig.inject(kDictated);
      EXPECT_EQ(answer.ok(), c.delivered) << name;
      EXPECT_EQ(rig.keys->typed, c.delivered && !clipboard ? kDictated : "") << name;
      if (c.delivered && clipboard) {
        EXPECT_THAT(rig.keys->events, ElementsAre("down ctrl", "down v", "up v", "up ctrl")) << name;
      }
      if (!c.delivered) {
        // A held modifier ends the command before the clipboard is opened, and typing is not tried
        // either: the letters would combine with the held key.
        EXPECT_THAT(answer.error(), ::testing::StartsWith("MODIFIER_HELD: ")) << name;
        EXPECT_THAT(rig.keys->events, IsEmpty()) << name;
        EXPECT_THAT(rig.clipboard.calls, IsEmpty()) << name;
      }
      // Counts only pauses of the modifier poll's length, because the typed cases also pause
      // between attempts to open the clipboard. The two lengths must stay different for this count
      // to hold.
      const long waited = static_cast<long>(std::count(rig.pauses.begin(), rig.pauses.end(), kModifierPoll.count()));
      // One pause follows each look that found a modifier held, except the last look of a wait
      // that runs out: 5 held looks give 5 pauses, and N + 2 are capped at N.
      EXPECT_EQ(waited, std::min(c.polls_held, polls_in_wait - 1) * 1L) << name;
    }
  }
}

TEST(InjectText, SendsNothingIntoAWindowTheTextIsNotFor) {
  constexpr uint64_t kNoted = 0x2a00001, kOther = 0x3c00007;
  struct Case {
    const char* name;
    std::optional<platform::KeyTarget> focused;
    // The window noted for the text; without one, a window of another application is accepted
    // whichever it is.
    std::optional<uint64_t> meant_for;
    std::string refusal;  // empty: pasted
  };
  // Two rules meet here. A noted window must be the one with the focus, and no focus at all counts
  // as a change. Our own window is refused even when it is the noted one, so a match of the
  // identifiers is not enough.
  for (const Case& c : {
           Case{"the noted window still has the focus", platform::KeyTarget{kNoted, false}, kNoted, ""},
           Case{"no window was noted", platform::KeyTarget{kOther, false}, std::nullopt, ""},
           Case{"another application took the focus", platform::KeyTarget{kOther, false}, kNoted, "TARGET_CHANGED"},
           Case{"nothing has the focus", std::nullopt, kNoted, "TARGET_CHANGED"},
           Case{"our own window has the focus", platform::KeyTarget{kOther, true}, std::nullopt, "OWN_WINDOW"},
           Case{"our own window was noted", platform::KeyTarget{kNoted, true}, kNoted, "OWN_WINDOW"},
       }) {
    Rig rig;
    rig.keys->target = c.focused;
    auto [answer, logged] = rig.inject(kDictated, c.meant_for);
    if (c.refusal.empty()) {
      EXPECT_TRUE(answer.ok()) << c.name;
      EXPECT_THAT(rig.keys->events, ElementsAre("down ctrl", "down v", "up v", "up ctrl")) << c.name;
      continue;
    }
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_THAT(answer.error(), ::testing::StartsWith(c.refusal + ": ")) << c.name;
    EXPECT_THAT(rig.keys->events, IsEmpty()) << c.name;
    // The target is checked before the clipboard is opened, so a refusal leaves the user's content
    // untouched and does not lead to typing.
    EXPECT_THAT(rig.clipboard.calls, IsEmpty()) << c.name;
    EXPECT_EQ(rig.keys->typed, "") << c.name;
  }
}

TEST(InjectText, TellsWhereATextWouldGo) {
  Rig rig;
  rig.keys->target = platform::KeyTarget{0x2a00001, true};
  auto answer = key_target_with(rig.services);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (shell::Json{{"window", 0x2a00001}, {"own", true}}));
  // No focus is a valid answer here, given as JSON null, whereas inject refuses it when a window
  // was noted.
  rig.keys->target = std::nullopt;
  answer = key_target_with(rig.services);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
}

TEST(InjectText, EmptyTextNeverTouchesTheClipboard) {
  Rig rig;
  auto [answer, logged] = rig.inject("");
  ASSERT_TRUE(answer.ok());
  // Nothing was sent, yet the answer is that of a complete paste, since the clipboard still holds
  // the user's content. This shortcut belongs to the command: paste_with does put an empty text on
  // the clipboard.
  EXPECT_EQ(*answer, (shell::Json{{"delivery", "pasted"}, {"clipboardRestored", true}}));
  EXPECT_THAT(rig.clipboard.calls, IsEmpty());
  // Not even the wait for released modifiers opens a connection.
  EXPECT_EQ(rig.keys->opened, 0);
  EXPECT_EQ(rig.clipboard.content, users_clipboard());
}

TEST(InjectText, PressesCtrlVAsFourEventsThenRestoresOnceTheTextIsFetched) {
  Rig rig;
  platform::ClipboardContent during_settle;
  rig.clipboard.during_wait = [&](fake::FakeClipboard& c) { during_settle = c.content; };
  auto [answer, logged] = rig.inject(kDictated);
  ASSERT_TRUE(answer.ok());
  EXPECT_THAT(rig.keys->events, ElementsAre("down ctrl", "down v", "up v", "up ctrl"));
  // The wait for released modifiers and the keys share one connection.
  EXPECT_EQ(rig.keys->opened, 1);
  // No pause of the paste's own between the key events (the display keeps
  // their order, the input layer paces them) nor after them: the wait ends
  // when the application has fetched the text, at the latest after the
  // settle delay and the grace.
  EXPECT_THAT(rig.pauses, IsEmpty());
  // The clipboard is closed during the wait and opened a second time for the restore. The 1080 is
  // the command's settle delay of 80 ms plus a grace of 1000 ms.
  EXPECT_THAT(rig.clipboard.calls,
              ElementsAre("open", "snapshot", "set_text", "close", "wait_for_fetch 1080", "open", "restore", "close"));
  EXPECT_EQ(during_settle, fake::FakeClipboard::text_content(kDictated));
}

TEST(InjectText, NoSettleWhenNoPasteWentOut) {
  Rig rig;
  // The second event is the press of V. Without it the application has no paste to answer, so
  // waiting for a fetch would only cost time.
  rig.keys->fail_key_event = 2;
  (void)rig.inject(kDictated);
  EXPECT_THAT(rig.clipboard.calls, Not(::testing::Contains(HasSubstr("wait_for_fetch"))));
  // The refused press is not in the journal, but Ctrl, which did go down, is still released.
  EXPECT_THAT(rig.keys->events, ElementsAre("down ctrl", "up ctrl"));
}

TEST(InjectText, AClientThatTakesTheClipboardDuringTheSettleKeepsItsContent) {
  Rig rig;
  const platform::ClipboardContent newer = {{"UTF8_STRING", "UTF8_STRING", 8, "copié pendant le collage"}};
  // Unlike a manager's copy, this content differs from the dictated text: it is something the user
  // copied meanwhile, and putting the older snapshot back would lose it.
  rig.clipboard.during_wait = [&](fake::FakeClipboard& c) { c.take_over(newer); };
  auto [answer, logged] = rig.inject(kDictated);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The paste cannot be seen any more, but the clipboard holds the user's.
  EXPECT_EQ(*answer, (shell::Json{{"delivery", "unconfirmed"}, {"clipboardRestored", true}}));
  EXPECT_EQ(rig.clipboard.content, newer);
  // Unconfirmed does not lead to typing: the application may already have the text and would then
  // get it twice.
  EXPECT_EQ(rig.keys->typed, "");
}

struct PastedText {
  std::string given;
  std::string on_clipboard;
};

class PasteTextTest : public ::testing::TestWithParam<PastedText> {};

TEST_P(PasteTextTest, PutsTheTextOnTheClipboardForTheSettle) {
  Rig rig;
  // A value no row uses, so that a wait that did not take place differs from an empty text on the
  // clipboard.
  std::string seen = "(nothing)";
  // at(0) throws on a clipboard without items, so the empty row also shows that an empty text is
  // offered as an item of its own.
  rig.clipboard.during_wait = [&](fake::FakeClipboard& c) { seen = c.content.at(0).bytes; };
  const PasteReport report = paste_with(rig.services, GetParam().given, milliseconds(250));
  ASSERT_TRUE(report.status) << report.status.error();
  EXPECT_EQ(seen, GetParam().on_clipboard);
  // The settle delay of 250 ms given above plus the grace of 1000 ms.
  EXPECT_THAT(rig.clipboard.calls, ::testing::Contains("wait_for_fetch 1250"));
  EXPECT_EQ(rig.clipboard.content, users_clipboard());
}

// A text is cut at its first NUL. The length of 12 keeps that NUL in the given string: 5 bytes for
// "avant", 1 for the NUL and 6 for "après", whose è takes two. The last row has characters beyond
// the basic plane, of four UTF-8 bytes each.
INSTANTIATE_TEST_SUITE_P(Texts, PasteTextTest,
                         ::testing::Values(
                             // An edit that deletes a selection pastes nothing over it.
                             PastedText{"", ""}, PastedText{std::string("avant\0après", 12), "avant"},
                             PastedText{"hors plan de base : 𝄞 😷", "hors plan de base : 𝄞 😷"}));

TEST(PasteText, AnEmptyClipboardIsEmptyAgainAfterThePaste) {
  Rig rig;
  // A snapshot without items must come back as a clipboard without content, not as the dictated
  // text or an empty one.
  rig.clipboard.content.clear();
  const PasteReport report = paste_with(rig.services, kDictated, milliseconds(80));
  ASSERT_TRUE(report.status) << report.status.error();
  EXPECT_THAT(rig.clipboard.content, IsEmpty());
}

// A browser pastes a later read of the clipboard than the one it makes on
// seeing the new owner: with `landed`, the text stays served until the
// application shows it.
TEST(PasteText, KeepsServingTheFetchedTextUntilItShows) {
  // The number of pauses that fit in the wait; a text that does not show is looked for once more
  // than that.
  const long polls_in_wait = kLandingWait / kLandingPoll;
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    int shows_after;  // looks answered false first; -1: never
    long looks;       // how often `landed` is asked
    bool restored;
  };
  // The looks are shows_after + 1 when the text shows, so 3 gives 4. They are 0 when the text was
  // not fetched or the keys failed, since there is then nothing that could show.
  for (const Case& c : {
           Case{"shown at the first look", [](Rig&) {}, 0, 1, true},
           Case{"shown after a few looks", [](Rig&) {}, 3, 4, true},
           Case{"never shown: the user's content comes back after the wait", [](Rig&) {}, -1, polls_in_wait + 1, true},
           Case{"not fetched: nothing to wait for", [](Rig& r) { r.clipboard.fetch = platform::FetchState::Waiting; },
                0, 0, false},
           Case{"no paste went out", [](Rig& r) { r.keys->fail_key_event = 2; }, 0, 0, true},
       }) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.arrange(rig);
    std::vector<bool> served_ours;
    rig.services.landed = [&] {
      // Notes at each look whether the clipboard still serves our text; the length of the list
      // doubles as the count of looks.
      served_ours.push_back(rig.clipboard.holding_our_text);
      // The current look is already in the list: with shows_after at 3, sizes 1 to 3 answer false
      // and size 4 answers true. The sign is tested first, as -1 would otherwise pass at once.
      return c.shows_after >= 0 && static_cast<int>(served_ours.size()) > c.shows_after;
    };
    const PasteReport report = paste_with(rig.services, kDictated, milliseconds(250));
    // The status is not asserted, because the row without a paste reports a failure. This count
    // also guards the next check, which an empty list satisfies.
    EXPECT_EQ(static_cast<long>(served_ours.size()), c.looks);
    EXPECT_THAT(served_ours, ::testing::Each(true)) << "the user's content came back before the text showed";
    EXPECT_EQ(report.clipboard_restored, c.restored);
    EXPECT_EQ(rig.clipboard.content, c.restored ? users_clipboard() : fake::FakeClipboard::text_content(kDictated));
    const long landing_pauses =
        static_cast<long>(std::count(rig.pauses.begin(), rig.pauses.end(), kLandingPoll.count()));
    // A pause separates two looks and none follows the last: 4 looks make 3 pauses. The max keeps
    // the rows without a look at 0 instead of -1.
    EXPECT_EQ(landing_pauses, std::max(c.looks - 1, 0L));
  }
}

TEST(PasteText, RetriesTheOpenTenTimesFiveMillisecondsApart) {
  Rig rig;
  rig.clipboard.opens_allowed = 0;
  const PasteReport report = paste_with(rig.services, kDictated, milliseconds(80));
  EXPECT_FALSE(report.status);
  // The first attempt plus ten retries.
  EXPECT_EQ(rig.clipboard.open_attempts, 11);
  // The parentheses matter: this is ten pauses of 5 ms, where braces would make a list of the two
  // values 10 and 5. It also shows that no pause follows the last refusal.
  EXPECT_EQ(rig.pauses, std::vector<long>(10, 5));
}

}  // namespace
}  // namespace tolvek::injector
