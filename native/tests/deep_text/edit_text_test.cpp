// Reading around the caret and the selection, and applying edits, against
// an in-process field whose text the paste and the Delete key change as the
// application would.

#include "deep_text/edit_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_input.h"

namespace tolvek::deep_text {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The rigs' sleep does nothing, so this delay costs no real time.
constexpr milliseconds kSettle{120};

// Rig texts are indexed by character, while the offsets given to and returned by the tested code
// count UTF-16 units. A character above U+FFFF adds two: U"𝄞a" has 2 characters and 3 units.
uint64_t utf16_units(std::u32string_view text) {
  uint64_t units = 0;
  for (char32_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

// A field that both reading and editing accept. Tests flip single flags on it to get a refusal,
// and its name and pid come back in the report's target as "Compte rendu (pid 4242)".
platform::FocusedObject text_field() {
  return {.ref = {":1.42", "/org/a11y/atspi/accessible/7"},
          .name = "Compte rendu",
          .pid = 4242,
          .own_process = false,
          .has_text = true,
          .editable = true,
          .password = false,
          .terminal = false};
}

// The fake desktop behind the tests: one field, one key journal, and services that act on them.
// The lambdas keep `this`, so a rig must stay where it was built; the mutex member already rules
// out copying and moving it. Tests steer it by setting the public members before the call and read
// the recorded ones afterwards.
struct Rig {
  fake::FakeAccessibility a11y;
  std::shared_ptr<fake::InputJournal> keys = std::make_shared<fake::InputJournal>();
  std::vector<std::string> pasted;
  // When not empty, the paste reports this error, but only after it has written its text if
  // paste_writes is set. That allows an edit that shows beside a paste that failed.
  std::string paste_error;
  // When false, the paste records its text but leaves the field unchanged, as if the application
  // had ignored the keys.
  bool paste_writes = true;
  // How far the keys of a failing paste got.
  injector::KeysSent paste_keys = injector::KeysSent::Paste;
  // What the clipboard saw of each paste, in turn; past the list, a fetch
  // and the user's clipboard back.
  std::vector<std::pair<platform::FetchState, bool>> fetches;
  // What the paste's `landed` answered before and after each paste wrote.
  std::vector<bool> landings;
  std::mutex turn;
  DeepTextServices services{
      .accessibility = a11y,
      .open_input = [this] { return fake::FakeInput::open(keys); },
      .paste = [this](const std::string& text, const std::function<Status()>& before_keys,
                      const std::function<bool()>& landed) -> injector::PasteReport {
        // A refusal from before_keys ends the paste before anything is recorded, so an empty
        // `pasted` in a test means that no paste got past this check.
        if (Status ready = before_keys(); !ready) return {ready, injector::KeysSent::None};
        pasted.push_back(text);
        // The text was pushed just above, so the size already counts this paste: the first one
        // reads fetches[0], and a paste beyond the list gets Fetched and true.
        const auto [fetch, restored] = pasted.size() <= fetches.size() ? fetches[pasted.size() - 1]
                                                                       : std::pair{platform::FetchState::Fetched, true};
        // Asked before the write and again after it, so a paste that works adds false then true to
        // `landings`.
        landings.push_back(landed());
        if (paste_writes) a11y.field.replace_selection(decode_utf8(text));
        landings.push_back(landed());
        if (!paste_error.empty()) return {make_error(paste_error), paste_keys, fetch, restored};
        return {{}, injector::KeysSent::Paste, fetch, restored};
      },
      .take_key_turn = [this] { return std::unique_lock(turn); },
      .sleep = [](milliseconds) {},
  };

  explicit Rig(std::u32string text = U"", int32_t caret = 0) {
    a11y.field.object = text_field();
    a11y.field.text = std::move(text);
    a11y.field.caret = caret;
    // Only the press acts. Reacting to the release as well would run a second deletion for one
    // stroke. A test that sets its own on_key replaces this handler, and Delete then no longer
    // changes the field.
    keys->on_key = [this](platform::Key key, bool down) {
      if (key.kind == platform::Key::Kind::Delete && down) a11y.field.replace_selection(U"");
    };
  }

  // The passage the preview was made from: the whole field, caret included,
  // unless a test shows less.
  ShownPassage shown() const {
    // The caret is a character index in the fake field but a UTF-16 offset in the passage, so the
    // text before it is measured in units.
    const std::u32string_view text(a11y.field.text);
    return {encode_utf8(text), utf16_units(text.substr(0, static_cast<size_t>(a11y.field.caret)))};
  }
  // The passage is taken from the field at the moment of the call, before any hook or edit changes
  // it.
  Json apply(const std::vector<EditInput>& edits, double min_score = 0.65) { return apply(edits, shown(), min_score); }
  Json apply(const std::vector<EditInput>& edits, const ShownPassage& passage, double min_score = 0.65) {
    auto report = apply_text_edits_with(services, edits, min_score, passage);
    EXPECT_TRUE(report) << report.error();
    // A failed call is recorded as a test failure and gives a null Json, so the error is not
    // dereferenced as a report.
    return report ? *report : Json();
  }
  std::u32string text() const { return a11y.field.text; }
};

// The caret and the selection are character indexes into `text`. The expected caret_offset and
// field_len are in UTF-16 units, and caret_offset counts from the start of the window, not of the
// field.
struct WindowCase {
  const char* name;
  std::u32string text;
  int32_t caret;
  std::optional<platform::TextRange> selection;
  uint64_t before;
  uint64_t after;
  std::string window;
  size_t caret_offset;
  size_t field_len;
};

class ReadCaretWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ReadCaretWindow, Reads) {
  const WindowCase& c = GetParam();
  Rig rig(c.text, c.caret);
  rig.a11y.field.selection = c.selection;
  auto answer = read_caret_window_with(rig.services, c.before, c.after);
  ASSERT_TRUE(answer) << answer.error();
  const Json expected = {{"windowText", c.window},
                         {"caretOffset", c.caret_offset},
                         {"fieldLen", c.field_len},
                         {"mode", "uia-textpattern"},
                         {"target", ""}};
  EXPECT_EQ(answer->dump(), expected.dump());
}

// The window runs around the selection start when there is a selection: with {4, 8} and the caret
// at 8, two characters each way of 4 give "cdef". The field length is reported only when the
// window covers the whole field, and is 0 otherwise: "OneEndOnly" starts at 5 - 3 = 2 and so
// reports 0 although it reaches the end. In "OutsideTheBasicPlane" the caret has 8 characters
// before it, two of them double, which gives 10, and the 11 characters of the field give 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCaretWindow,
    ::testing::Values(
        WindowCase{"WholeFieldWhenShort", U"Toux sèche.", 5, std::nullopt, 1500, 1500, "Toux sèche.", 5, 11},
        WindowCase{"CaretAtTheStart", U"Toux sèche.", 0, std::nullopt, 3, 4, "Toux", 0, 0},
        WindowCase{"OneEndOnly", U"Toux sèche.", 5, std::nullopt, 3, 100, "ux sèche.", 3, 0},
        WindowCase{"AroundTheSelectionStart", U"abcdefghij", 8, platform::TextRange{4, 8}, 2, 2, "cdef", 2, 0},
        // U+1D11E counts two UTF-16 units, wherever it stands.
        WindowCase{"OutsideTheBasicPlane", U"𝄞 clé\n😀 fin", 8, std::nullopt, 1500, 1500, "𝄞 clé\n😀 fin", 10, 13},
        WindowCase{"NothingAroundTheCaret", U"abc", 1, std::nullopt, 0, 0, "", 0, 0},
        WindowCase{"EmptyField", U"", 0, std::nullopt, 0, 0, "", 0, 0}),
    [](const auto& info) { return info.param.name; });

// A long field is not fetched whole for the window around its caret: only
// that window is read.
TEST(ReadCaretWindowOfALongField, ReadsOnlyTheWindow) {
  std::u32string text(50000, U'a');
  // The marker starts exactly at the caret, so it must stand at offset 1500 of a window that
  // begins 1500 characters earlier. The text is ASCII, so bytes and characters agree in the substr
  // below.
  text.replace(40000, 4, U"ici!");
  Rig rig(text, 40000);
  auto answer = read_caret_window_with(rig.services, 1500, 1500);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["windowText"].get<std::string>().substr(1500, 4), "ici!");
  EXPECT_EQ((*answer)["caretOffset"], 1500);
  EXPECT_EQ((*answer)["fieldLen"], 0);
  // 40000 - 1500 and 40000 + 1500, fetched in a single read.
  EXPECT_THAT(rig.a11y.ranges_read, ElementsAre(platform::TextRange{38500, 41500}));
  EXPECT_EQ(rig.a11y.text_reads, 1);
}

TEST(ReadRefusals, FieldsThatAreNeverRead) {
  struct Case {
    const char* name;
    std::function<void(platform::FocusedObject&)> make;
    // True when the window around the caret may be read and only the selection is refused, which
    // is the terminal's case.
    bool copy_refused_only;
  };
  const std::vector<Case> cases = {
      {"password", [](platform::FocusedObject& o) { o.password = true; }, false},
      {"own process", [](platform::FocusedObject& o) { o.own_process = true; }, false},
      {"no text", [](platform::FocusedObject& o) { o.has_text = false; }, false},
      {"terminal", [](platform::FocusedObject& o) { o.terminal = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(U"secret", 2);
    // With text selected, a refusal cannot be mistaken for an empty selection.
    rig.a11y.field.selection = platform::TextRange{0, 6};
    c.make(rig.a11y.field.object);
    auto window = read_caret_window_with(rig.services, 10, 10);
    if (c.copy_refused_only) {
      EXPECT_TRUE(window);
    } else {
      ASSERT_FALSE(window);
      EXPECT_EQ(window.error(), "DEEP_TEXT_READ_UNSUPPORTED_FIELD");
    }
    auto selection = read_selection_with(rig.services, kSettle, 100);
    ASSERT_FALSE(selection);
    EXPECT_EQ(selection.error(), "DEEP_TEXT_READ_UNSUPPORTED_FIELD");
    // The refusal comes from the flags of the focused object, before any text is fetched. The one
    // read allowed for the terminal is the window's; its refused selection adds none.
    EXPECT_EQ(rig.a11y.text_reads, c.copy_refused_only ? 1 : 0);
  }
}

TEST(ReadRefusals, NoFocusedObject) {
  Rig rig;
  rig.a11y.fail_focused = "aucune fenêtre active";
  auto window = read_caret_window_with(rig.services, 1, 1);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "NO_FOCUSED_ELEMENT: aucune fenêtre active");
  // Even a request without edits fails here, because the target is looked up before the edits are
  // considered.
  auto report = apply_text_edits_with(rig.services, {}, 0.65, rig.shown());
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "NO_FOCUSED_ELEMENT: aucune fenêtre active");
}

TEST(ReadSelection, TheSelectedTextCutToTheUnitLimit) {
  Rig rig(U"Avant 😀😀 après", 0);
  // Characters 6 to 9 are the two faces and the space after them: 2 + 2 + 1 = 5 units, exactly the
  // limit used first.
  rig.a11y.field.selection = platform::TextRange{6, 9};
  auto answer = read_selection_with(rig.services, kSettle, 5);
  ASSERT_TRUE(answer) << answer.error();
  // Two units per face: the second one would pass the limit of 5, and is
  // left out whole.
  const Json expected = {
      {"selectionText", "😀😀 "}, {"hasSelection", true}, {"clipboardRestored", true}, {"mode", "clipboard-copy"}};
  EXPECT_EQ(answer->dump(), expected.dump());
  // With 4 units the space no longer fits. With 3, one unit is left after the first face, and a
  // face is never split into half a surrogate pair.
  EXPECT_EQ((*read_selection_with(rig.services, kSettle, 4))["selectionText"], "😀😀");
  EXPECT_EQ((*read_selection_with(rig.services, kSettle, 3))["selectionText"], "😀");
}

TEST(ReadSelection, NothingSelected) {
  Rig rig(U"texte", 2);
  auto answer = read_selection_with(rig.services, kSettle, 100);
  ASSERT_TRUE(answer);
  const Json expected = {
      {"selectionText", nullptr}, {"hasSelection", false}, {"clipboardRestored", true}, {"mode", "clipboard-copy"}};
  EXPECT_EQ(answer->dump(), expected.dump());
  // The field answers for its own selection, so no Ctrl+C is sent. The clipboard was never touched
  // and therefore counts as restored.
  EXPECT_THAT(rig.keys->events, IsEmpty());
}

// The user's clipboard before a copy: a text and an image.
platform::ClipboardContent users_clipboard() {
  // Two formats, so that a restore which brought back only the text would fail the comparisons.
  // The image bytes need their explicit length of 10: without it the string would end at the first
  // NUL, after 8 bytes.
  return {{"UTF8_STRING", "UTF8_STRING", 8, "ordonnance du matin"},
          {"image/png", "image/png", 8, std::string("\x89PNG\r\n\x1a\n\0\0", 10)}};
}

// A focused application that is not on the accessibility bus: its selection
// can only be copied.
struct CopyRig : Rig {
  fake::FakeClipboard clipboard;
  // The object offers no text and has an empty ref, and a clipboard is supplied. In ReadRefusals
  // the object without text keeps its ref and there is no clipboard, and the read is refused.
  CopyRig() {
    a11y.field.object.has_text = false;
    a11y.field.object.ref = {};
    clipboard.content = users_clipboard();
    services.clipboard = &clipboard;
  }
  // What the focused application does on Ctrl+C: take the clipboard.
  void copies(const std::string& text, uint32_t owner) {
    // Text and owner are captured by value because the handler runs later, when the key arrives.
    // The owner pid is what tells the focused application's copy from that of another program.
    keys->on_key = [this, text, owner](platform::Key key, bool down) {
      if (key == platform::Key::of(U'c') && down) {
        clipboard.take_over(fake::FakeClipboard::text_content(text));
        clipboard.owner_pid = owner;
      }
    };
  }
  Result<Json> read() { return read_selection_with(services, kSettle, 3000); }
};

TEST(CopySelection, TakesTheCopyOfTheFocusedApplicationAndPutsTheClipboardBack) {
  CopyRig rig;
  // 4242 is the pid of the focused object, so the new clipboard content is accepted as its copy.
  rig.copies("sèche", 4242);
  auto answer = rig.read();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(
      answer->dump(),
      Json(
          {{"selectionText", "sèche"}, {"hasSelection", true}, {"clipboardRestored", true}, {"mode", "clipboard-copy"}})
          .dump());
  EXPECT_EQ(rig.clipboard.content, users_clipboard());
  // C is released before Ctrl, and nothing stays pressed at the end.
  EXPECT_THAT(rig.keys->events, ElementsAre("down ctrl", "down c", "up c", "up ctrl"));
}

TEST(CopySelection, ACopyFromAnotherProgramIsNeitherTakenNorOverwritten) {
  CopyRig rig;
  // Pid 999 is not the focused object's 4242. The content is newer than the snapshot and belongs
  // to someone else, so putting the user's old clipboard back would destroy it; the answer says
  // false for the restore instead.
  rig.copies("presse-papier d'un autre", 999);
  auto answer = rig.read();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["selectionText"], nullptr);
  EXPECT_EQ((*answer)["hasSelection"], false);
  EXPECT_EQ((*answer)["clipboardRestored"], false);
  EXPECT_EQ(rig.clipboard.content, fake::FakeClipboard::text_content("presse-papier d'un autre"));
}

TEST(CopySelection, NothingSelectedLeavesTheProbeAndBringsTheClipboardBack) {
  // No copy handler is installed, and the rig's own one reacts only to Delete, so Ctrl+C changes
  // nothing, as in an application without a selection.
  CopyRig rig;
  auto answer = rig.read();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["selectionText"], nullptr);
  EXPECT_EQ((*answer)["clipboardRestored"], true);
  EXPECT_EQ(rig.clipboard.content, users_clipboard());
}

TEST(CopySelection, FailuresLeaveTheClipboardAsItWas) {
  struct Case {
    const char* name;
    std::function<void(CopyRig&)> arrange;
    const char* code;
    std::vector<std::string> keys;
  };
  // The keys listed show how far each failure got. Refusing the second key event hits "down c",
  // which is then missing from the journal, while Ctrl is still released: left down, it would turn
  // the user's next keystrokes into shortcuts.
  const std::vector<Case> cases = {
      // What cannot be put back is not replaced.
      {"clipboard unreadable", [](CopyRig& r) { r.clipboard.fail = {"snapshot"}; }, "CLIPBOARD_SNAPSHOT_FAILED", {}},
      {"modifier held past the wait", [](CopyRig& r) { r.keys->modifier_polls_held = 1000; }, "COPY_KEY_FAILED", {}},
      {"C refused, Ctrl let go",
       [](CopyRig& r) { r.keys->fail_key_event = 2; },
       "COPY_KEY_FAILED",
       {"down ctrl", "up ctrl"}},
      {"no keyboard", [](CopyRig& r) { r.keys->fail_open = true; }, "INPUT_INIT_FAILED", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyRig rig;
    c.arrange(rig);
    auto answer = rig.read();
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error(), HasSubstr(c.code));
    // Whatever the step that failed, the user's content must be there in both formats.
    EXPECT_EQ(rig.clipboard.content, users_clipboard());
    EXPECT_EQ(rig.keys->events, c.keys);
  }
}

TEST(CopySelection, TheClipboardComesBackThroughAMomentOfContention) {
  CopyRig rig;
  // Another program holds the clipboard for a moment once the copy is made.
  rig.keys->on_key = [&rig](platform::Key key, bool down) {
    // The next three attempts to open the clipboard fail and later ones succeed, so the restore
    // has to try again. Nothing is copied, so the selection itself stays empty.
    if (key == platform::Key::of(U'c') && down) rig.clipboard.open_failures_left = 3;
  };
  auto answer = rig.read();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["clipboardRestored"], true);
  EXPECT_EQ(rig.clipboard.content, users_clipboard());

  // Held for good: the answer says the clipboard did not come back.
  CopyRig held;
  held.keys->on_key = [&held](platform::Key key, bool down) {
    if (key == platform::Key::of(U'c') && down) held.clipboard.opens_allowed = 0;
  };
  auto told = held.read();
  // A clipboard that cannot be restored does not turn the read into an error; only the flag
  // reports it.
  ASSERT_TRUE(told) << told.error();
  EXPECT_EQ((*told)["clipboardRestored"], false);
}

// The anchor is the text that stands just before the old text, and may be empty. An empty old text
// makes an insertion after the anchor, and an empty new text makes a deletion.
EditInput edit(std::string anchor, std::string old_text, std::string new_text) {
  return {std::move(anchor), std::move(old_text), std::move(new_text)};
}

TEST(ApplyTextEdits, OnlyTheShownPassageIsEdited) {
  // An older result far before the caret matches the old text exactly; the
  // shown passage around the caret holds it with a doubled space.
  const std::u32string older = U"Kaliémie : 3,1 (bilan de mars).\n";
  const std::u32string filler(1600, U'x');
  const std::u32string recent = U"\nCe jour : Kaliémie  : 3,1 mmol/l.";
  Rig rig(older + filler + recent, static_cast<int32_t>(older.size() + filler.size() + recent.size()));
  const std::u32string field = rig.text();
  // The last 1500 characters are the 34 of `recent` and 1466 of the filler, so the older result
  // lies outside the passage. The caret is at the end of the field, hence the offset 1500.
  const ShownPassage shown{encode_utf8(std::u32string_view(field).substr(field.size() - 1500)), 1500};
  const Json report = rig.apply({edit("Ce jour : ", "Kaliémie : 3,1", "Kaliémie : 3,4")}, shown);
  EXPECT_EQ(report["applied"], 1) << report.dump();
  // The approximate match covers the doubled space, so the new text replaces it too and a single
  // space remains. The older result keeps its 3,1.
  EXPECT_EQ(rig.text(), older + filler + U"\nCe jour : Kaliémie : 3,4 mmol/l.");

  // A passage that is no longer in the field as it was read places nothing.
  Rig moved(older + filler + recent, static_cast<int32_t>(field.size()));
  // The field holds 3,1 where this passage says 3,2, so the passage cannot be located, even though
  // the old text of the edit is there.
  const ShownPassage stale{"Ce jour : Kaliémie  : 3,2 mmol/l.", 10};
  const Json refused = moved.apply({edit("Ce jour : ", "Kaliémie : 3,1", "Kaliémie : 3,4")}, stale);
  EXPECT_EQ(refused["applied"], 0);
  EXPECT_EQ(refused["skipped"], Json::parse(R"([{"index":0,"reason":"NOT_FOUND"}])"));
  EXPECT_EQ(moved.text(), field);
}

TEST(ApplyTextEdits, TextTypedBeforeThePassageMeanwhileStopsTheEditsLeft) {
  Rig rig(U"Antécédents : RAS. Examen : toux sèche, fièvre.", 47);
  // The passage is the last 28 of the 47 characters and starts at 19, with the caret at its end.
  const ShownPassage shown{"Examen : toux sèche, fièvre.", 28};
  // The user types before the passage once the first edit is written and
  // seen (the paste saw it: the next read is the one before the next edit).
  int pastes = 0;
  int reads_after = 0;
  // `inner` copies the rig's paste before the assignment replaces it. Calling rig.services.paste
  // from inside the new function would call itself without end.
  rig.services.paste = [&, inner = rig.services.paste](const std::string& text, const std::function<Status()>& ready,
                                                       const std::function<bool()>& landed) {
    injector::PasteReport done = inner(text, ready, landed);
    ++pastes;
    return done;
  };
  rig.a11y.before_text_read = [&](fake::FakeTextField& field, int) {
    // The counter moves only once a paste is done, because && stops at its left side until then.
    // The five characters are therefore inserted a single time, at the first read that follows.
    if (pastes == 1 && ++reads_after == 1) field.text.insert(0, U"HTA. ");
  };
  const Json report = rig.apply({edit("toux ", "sèche", "grasse"), edit("", "fièvre", "apyrexie")}, shown);
  EXPECT_EQ(report["applied"], 1) << report.dump();
  // Edits are written from the end of the field towards its start, so "fièvre", index 1, is
  // already done. "sèche" now stands five characters after its planned place and is given up
  // rather than written at the wrong spot.
  EXPECT_EQ(report["skipped"], Json::parse(R"([{"index":0,"reason":"NOT_FOUND"}])"));
  EXPECT_EQ(encode_utf8(rig.text()), "HTA. Antécédents : RAS. Examen : toux sèche, apyrexie.");
}

TEST(ApplyTextEdits, ReplaceInsertAndDeleteGiveTheExactText) {
  Rig rig(U"Patient fébrile à 39 °C.\nToux sèche depuis hier.", 0);
  // The deletion, last in the field, goes first, then the insertion, then the number. Working
  // backwards keeps the planned positions of the edits still to come valid, although "38,5" is two
  // characters longer than "39".
  const Json report =
      rig.apply({edit("fébrile à ", "39", "38,5"), edit("Toux", "", " grasse,"), edit("Toux ", "sèche ", "")});
  EXPECT_EQ(report.dump(), Json({{"applied", 3},
                                 {"total", 3},
                                 {"mode", "uia-textpattern"},
                                 {"target", "Compte rendu (pid 4242)"},
                                 {"skipped", Json::array()},
                                 {"error", nullptr},
                                 {"uncertain", nullptr},
                                 {"delivery", "pasted"},
                                 {"clipboardRestored", true}})
                               .dump());
  EXPECT_EQ(encode_utf8(rig.text()), "Patient fébrile à 38,5 °C.\nToux grasse, depuis hier.");
  // The deletion was the Delete key over its selection, never an empty paste.
  EXPECT_THAT(rig.pasted, ElementsAre(" grasse,", "38,5"));
  EXPECT_THAT(rig.keys->events, ElementsAre("down delete", "up delete"));
  // Each paste's `landed` tells when the field shows its edit, and not before.
  EXPECT_THAT(rig.landings, ElementsAre(false, true, false, true));
}

TEST(ApplyTextEdits, TheOccurrenceNearestTheCaretIsEdited) {
  // The anchor and old text occur twice, with "12/8" at 3 and at 22, so the text alone cannot
  // decide. The caret at 27 is closer to the second.
  Rig rig(U"TA 12/8. Contrôle: TA 12/8.", 27);
  const Json report = rig.apply({edit("TA ", "12/8", "13/8")});
  EXPECT_EQ(report["applied"], 1);
  EXPECT_EQ(encode_utf8(rig.text()), "TA 12/8. Contrôle: TA 13/8.");
}

TEST(ApplyTextEdits, InsertionsAtOnePlaceStandInRequestOrder) {
  Rig rig(U"Traitement : .", 0);
  // Both insertions belong at position 12. Of two texts written at the same position, the later
  // one ends up in front, so B has to be written before A for the request order to hold.
  const Json report = rig.apply({edit("Traitement :", "", " A"), edit("Traitement :", "", " B")});
  EXPECT_EQ(report["applied"], 2);
  EXPECT_EQ(encode_utf8(rig.text()), "Traitement : A B .");
}

TEST(ApplyTextEdits, AnOldTextChangedSinceTheReadIsNotFound) {
  Rig rig(U"Kaliémie basse. Natrémie normale.", 0);
  // The user rewrites the first sentence after the text was read.
  rig.a11y.before_text_read = [](fake::FakeTextField& field, int reads) {
    // "basse" and "haute" have the same length, so the second sentence does not move and its edit
    // still applies. Only the edit whose old text is gone is skipped.
    if (reads == 1) field.text = U"Kaliémie haute. Natrémie normale.";
  };
  const Json report = rig.apply({edit("Kaliémie ", "basse", "normale"), edit("Natrémie ", "normale", "basse")});
  EXPECT_EQ(report["applied"], 1);
  EXPECT_EQ(report["skipped"], Json::parse(R"([{"index":0,"reason":"NOT_FOUND"}])"));
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_EQ(encode_utf8(rig.text()), "Kaliémie haute. Natrémie basse.");
}

TEST(ApplyTextEdits, AnotherTargetStopsEveryRemainingEdit) {
  struct Case {
    const char* name;
    platform::AccessibleRef elsewhere;
  };
  // Each case changes one half of the reference, the path or the bus name, so both halves have to
  // be compared.
  for (const Case& c : {Case{"another field of the program", {":1.42", "/org/a11y/atspi/accessible/9"}},
                        Case{"another program", {":1.77", "/org/a11y/atspi/accessible/7"}}}) {
    SCOPED_TRACE(c.name);
    Rig rig(U"un deux trois", 0);
    // The user moves on once the first edit is written.
    int pastes = 0;
    rig.services.paste = [&, inner = rig.services.paste](const std::string& text, const std::function<Status()>& ready,
                                                         const std::function<bool()>& landed) {
      injector::PasteReport done = inner(text, ready, landed);
      // The focus moves after the inner paste has written and asked `landed`, so the first edit
      // still counts as applied.
      if (++pastes == 1) {
        platform::FocusedObject other = text_field();
        other.ref = c.elsewhere;
        rig.a11y.focus_override = other;
      }
      return done;
    };
    const Json report = rig.apply({edit("un ", "deux", "2"), edit("deux ", "trois", "3"), edit("", "un", "1")});
    EXPECT_EQ(report["applied"], 1);
    // "trois", index 1, was written first as the last in the field. The others are listed as
    // skipped with their request indexes, and a changed target is not an error.
    EXPECT_EQ(report["skipped"],
              Json::parse(R"([{"index":0,"reason":"TARGET_CHANGED"},{"index":2,"reason":"TARGET_CHANGED"}])"));
    EXPECT_EQ(report["error"], nullptr);
    EXPECT_EQ(encode_utf8(rig.text()), "un deux 3");
    EXPECT_EQ(pastes, 1);
  }
}

TEST(ApplyTextEdits, ASelectionThatIsNotThePlannedOneWritesNothing) {
  Rig rig(U"Toux sèche.", 0);
  // The planned selection is {5, 10}, "sèche", but the field ends up with "Toux" selected. A paste
  // there would replace the wrong word.
  rig.a11y.after_select = [](fake::FakeTextField& field) { field.selection = platform::TextRange{0, 4}; };
  const Json report = rig.apply({edit("Toux ", "sèche", "grasse"), edit("", "Toux", "Dyspnée")});
  EXPECT_EQ(report["applied"], 0);
  EXPECT_THAT(report["error"].get<std::string>(), HasSubstr("SELECT_FAILED"));
  // A failed selection is an error that stops the whole request. The edits not tried are not
  // listed as skipped.
  EXPECT_THAT(report["skipped"], IsEmpty());
  EXPECT_THAT(rig.pasted, IsEmpty());
  EXPECT_EQ(rig.text(), U"Toux sèche.");
}

TEST(ApplyTextEdits, KeysWaitForTheModifiersToBeReleased) {
  Rig rig(U"Toux sèche.", 0);
  rig.keys->modifier_polls_held = 10;
  EXPECT_EQ(rig.apply({edit("Toux ", "sèche", "grasse")})["applied"], 1);
  // Ten polls find a modifier down and the eleventh finds it released.
  EXPECT_EQ(rig.keys->modifier_polls, 11);

  Rig held(U"Toux sèche.", 0);
  held.keys->modifier_polls_held = 1000;
  const Json report = held.apply({edit("Toux ", "sèche", "grasse")});
  EXPECT_EQ(report["applied"], 0);
  EXPECT_THAT(report["error"].get<std::string>(), HasSubstr("PASTE_KEYS_FAILED"));
  // The wait runs inside before_keys, so its failure ends the paste before the text is recorded.
  EXPECT_THAT(held.pasted, IsEmpty());
  // 1 s of polls every 20 ms, and the first look.
  EXPECT_EQ(held.keys->modifier_polls, 51);
}

// A click while the user holds a modifier moves the selection, whether the
// field shows it during the wait or only a moment after the release (a
// browser), or, with Ctrl held in a browser, adds a caret beside the
// selection: no key goes out over the place it moved to.
TEST(ApplyTextEdits, AClickDuringTheModifierWaitSendsNoKey) {
  struct Case {
    const char* name;
    // Whether the click becomes visible in the pause after the release instead of during the wait.
    bool shown_after_release;
    // Whether the selection is unchanged and only the caret moves. A check of the selection alone
    // would miss this case.
    bool selection_stays;
  };
  for (const Case& c : {Case{"shown during the wait", false, false}, Case{"shown after the release", true, false},
                        Case{"a caret added beside the selection", false, true}}) {
    // A deletion goes through the Delete key and a replacement through the paste. Each path has to
    // look at the field again after the wait, so both are tried with every case.
    for (const EditInput& e : {edit("Toux ", "sèche", ""), edit("Toux ", "sèche", "grasse")}) {
      SCOPED_TRACE(std::string(c.name) + (e.new_text.empty() ? ", deletion" : ", replacement"));
      Rig rig(U"Toux sèche. Fièvre.", 0);
      rig.keys->modifier_polls_held = 5;
      // The pauses are where the fake user acts. Either the click lands while polls still find the
      // modifier held, or it waits for the release and the pause of exactly kReleaseSettle that
      // follows.
      rig.services.sleep = [&rig, &c](milliseconds pause) {
        const bool held = rig.keys->modifier_polls_held > 0;
        if (c.shown_after_release ? !held && pause == kReleaseSettle : held) {
          if (!c.selection_stays) rig.a11y.field.selection.reset();
          // Position 12 is the start of "Fièvre", outside the planned range of 5 to 10.
          rig.a11y.field.caret = 12;
        }
      };
      const Json report = rig.apply({e});
      EXPECT_EQ(report["applied"], 0);
      EXPECT_THAT(report["error"].get<std::string>(), HasSubstr("SELECT_FAILED"));
      // No key went out, so the field surely does not hold the edit and nothing is in doubt.
      EXPECT_EQ(report["uncertain"], nullptr);
      EXPECT_THAT(rig.keys->events, IsEmpty());
      EXPECT_THAT(rig.pasted, IsEmpty());
      EXPECT_EQ(rig.text(), U"Toux sèche. Fièvre.");
    }
  }
}

// The field is read whole to find the passage, once per edit to place it,
// and once its length shows the edit; the looks before the keys, repeated
// while a browser takes its time, read only the planned range and the
// character before it.
TEST(ApplyTextEdits, TheLooksBeforeTheKeysReadOnlyThePlannedRange) {
  Rig rig(U"Toux sèche. " + std::u32string(5000, U'x'), 0);
  int late_looks = 3;
  // The selection is dropped right after it is made, as in a browser that shows it late. The third
  // pause below sets it, so three looks fail and a fourth can succeed, hence the minimum of 4
  // ranges.
  rig.a11y.after_select = [](fake::FakeTextField& field) { field.selection.reset(); };
  rig.services.sleep = [&](milliseconds) {
    if (--late_looks == 0) rig.a11y.field.selection = platform::TextRange{5, 10};
  };
  const Json report = rig.apply({edit("Toux ", "sèche", "grasse")});
  EXPECT_EQ(report["applied"], 1) << report.dump();
  // "sèche" is 5 to 10, and one character more is read before it.
  EXPECT_THAT(rig.a11y.ranges_read, Each(platform::TextRange{4, 10}));
  EXPECT_GE(rig.a11y.ranges_read.size(), 4u);
  // text_reads counts range reads as well, so subtracting them leaves the reads of the whole
  // field.
  EXPECT_EQ(rig.a11y.text_reads - static_cast<int>(rig.a11y.ranges_read.size()), 3);
}

// Keys that went out without their result showing: the field may hold the
// edit or not, and the report names that edit.
TEST(ApplyTextEdits, AnEditWhoseKeysWentOutUnseenIsUncertain) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    const char* code;
    Json uncertain;
  };
  // The value that matters is how far the keys got. Once V went down the edit may still arrive, so
  // its index is reported; with Ctrl alone nothing can have been pasted and the field is null.
  const std::vector<Case> cases = {
      {"the text never shows", [](Rig& r) { r.paste_writes = false; }, "EDIT_CHECK_FAILED", 1},
      {"the paste failed after V went down",
       [](Rig& r) {
         r.paste_writes = false;
         r.paste_error = "PASTE_KEYS_FAILED: touche refusée";
       },
       "PASTE_KEYS_FAILED", 1},
      {"no key went out",
       [](Rig& r) {
         r.paste_writes = false;
         r.paste_error = "PASTE_KEYS_FAILED: touche refusée";
         r.paste_keys = injector::KeysSent::ControlOnly;
       },
       "PASTE_KEYS_FAILED", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(U"un deux", 0);
    c.arrange(rig);
    // "deux" comes later in the field and is tried first, so the uncertain edit is index 1, not 0.
    const Json report = rig.apply({edit("", "un", "1"), edit("un ", "deux", "2")});
    EXPECT_EQ(report["applied"], 0);
    EXPECT_THAT(report["error"].get<std::string>(), HasSubstr(c.code));
    EXPECT_EQ(report["uncertain"], c.uncertain);
  }
}

// The report says where the pasted text is and whether the user's clipboard
// is back, as the dictation's paste does: the page tells the physician.
TEST(ApplyTextEdits, TheReportSaysWhatBecameOfThePastedText) {
  using platform::FetchState;
  struct Case {
    const char* name;
    // One pair for each paste: what became of the clipboard text, and whether the user's clipboard
    // came back.
    std::vector<std::pair<FetchState, bool>> fetches;
    bool shows;
    std::vector<EditInput> edits;
    Json applied, uncertain, delivery;
    bool restored;
  };
  // Delivery describes the last edit written: Fetched gives "pasted", Waiting "left-on-clipboard",
  // TakenOver "unconfirmed", and a deletion null even after an earlier paste. The restored flag
  // covers the whole request, so one false among its pastes makes it false. Whether the edit
  // counts as applied depends on the text showing, not on the fetch state.
  const std::vector<Case> cases = {
      {"fetched, clipboard back", {}, true, {edit("un ", "deux", "2")}, 1, nullptr, "pasted", true},
      {"not fetched in time, yet shown",
       {{FetchState::Waiting, false}},
       true,
       {edit("un ", "deux", "2")},
       1,
       nullptr,
       "left-on-clipboard",
       false},
      {"not fetched and not shown",
       {{FetchState::Waiting, false}},
       false,
       {edit("un ", "deux", "2")},
       0,
       0,
       "left-on-clipboard",
       false},
      {"taken over by a clipboard manager",
       {{FetchState::TakenOver, false}},
       true,
       {edit("un ", "deux", "2")},
       1,
       nullptr,
       "unconfirmed",
       false},
      // The second paste puts back what the first left there, which is not the user's.
      {"the first of two left the text",
       {{FetchState::Waiting, false}, {FetchState::Fetched, true}},
       true,
       {edit("un ", "deux", "2"), edit("", "un", "1")},
       2,
       nullptr,
       "pasted",
       false},
      {"the last edit is a deletion",
       {},
       true,
       {edit("un ", "deux", "2"), edit("", "un ", "")},
       2,
       nullptr,
       nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(U"un deux", 0);
    rig.fetches = c.fetches;
    rig.paste_writes = c.shows;
    const Json report = rig.apply(c.edits);
    EXPECT_EQ(report["applied"], c.applied) << report.dump();
    EXPECT_EQ(report["uncertain"], c.uncertain);
    EXPECT_EQ(report["delivery"], c.delivery);
    EXPECT_EQ(report["clipboardRestored"], c.restored);
  }
}

TEST(ApplyTextEdits, AnEditThatShowsCountsBesideAFailedRestore) {
  Rig rig(U"un deux", 0);
  // The paste writes "2" and then returns this error, so the edit shows although the paste failed.
  rig.paste_error = "CLIPBOARD_RESTORE_FAILED: propriétaire absent";
  const Json report = rig.apply({edit("un ", "deux", "2"), edit("", "un", "1")});
  EXPECT_EQ(report["applied"], 1);
  EXPECT_EQ(report["error"], "CLIPBOARD_RESTORE_FAILED: propriétaire absent");
  // The shown edit is counted, but the error still stops the request and "un" stays as it was.
  EXPECT_EQ(encode_utf8(rig.text()), "un 2");
}

TEST(ApplyTextEdits, AnEditThatDoesNotShowStopsWithTheCheckCode) {
  Rig rig(U"un deux", 0);
  rig.paste_writes = false;
  const Json report = rig.apply({edit("un ", "deux", "2"), edit("", "un", "1")});
  EXPECT_EQ(report["applied"], 0);
  EXPECT_THAT(report["error"].get<std::string>(), HasSubstr("EDIT_CHECK_FAILED"));
  // The second edit is never tried: after an edit that did not show, the content of the field is
  // unknown.
  EXPECT_EQ(rig.pasted.size(), 1u);
}

TEST(ApplyTextEdits, TargetsThatAreNotTracked) {
  // One flag at a time makes the field unfit for editing, including a field that can be read but
  // not edited.
  for (auto make : std::vector<std::function<void(platform::FocusedObject&)>>{
           [](platform::FocusedObject& o) { o.password = true; },
           [](platform::FocusedObject& o) { o.editable = false; },
           [](platform::FocusedObject& o) { o.own_process = true; }}) {
    Rig rig(U"abc", 0);
    make(rig.a11y.field.object);
    auto report = apply_text_edits_with(rig.services, {edit("", "abc", "x")}, 0.65, rig.shown());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "TRACKING_UNSUPPORTED");
    // The refusal comes before any text is fetched. shown() takes the fake's text directly and
    // does not count as a read.
    EXPECT_EQ(rig.a11y.text_reads, 0);
  }
}

TEST(ApplyTextEdits, AnEmptyRequest) {
  Rig rig(U"abc", 0);
  // The target is still looked up and named. No paste took place, so delivery is null and the
  // untouched clipboard counts as restored.
  EXPECT_EQ(rig.apply({}).dump(), Json({{"applied", 0},
                                        {"total", 0},
                                        {"mode", "uia-textpattern"},
                                        {"target", "Compte rendu (pid 4242)"},
                                        {"skipped", Json::array()},
                                        {"error", nullptr},
                                        {"uncertain", nullptr},
                                        {"delivery", nullptr},
                                        {"clipboardRestored", true}})
                                      .dump());
}

}  // namespace
}  // namespace tolvek::deep_text
