/*
 * Runs parse_accelerator over two tables, one of texts it must accept with the Hotkey each stands
 * for, one of texts it must refuse with a piece of the French message each must give. A Hotkey
 * pairs a set of modifier bits with a key, which is either a named key or NamedKey::Character with
 * its code point. A new case is a new row; the two loops need no change.
 */
#include "plugins/accelerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvek::plugins {
namespace {

using platform::Hotkey;
using platform::HotkeyKey;
using platform::NamedKey;
using namespace platform::modifier;
using ::testing::HasSubstr;

// Letters are expected in lower case whatever the text used: "Ctrl+Alt+D" must give U'd', and
// "Ctrl+É" the same as "Ctrl+é".
Hotkey character(uint8_t modifiers, char32_t c) { return Hotkey{modifiers, HotkeyKey{NamedKey::Character, c}}; }
// A named key carries 0 where a character key has its code point.
Hotkey named(uint8_t modifiers, NamedKey key) { return Hotkey{modifiers, HotkeyKey{key, 0}}; }

// Several texts may share one expected value: "control+shift+a", " Ctrl + Shift + A " and
// "Shift+Ctrl+A" all mean the same shortcut, so case, spaces and modifier order must not matter.
struct Accepted {
  const char* text;
  Hotkey expected;
};

// What the settings record (modifiers "Ctrl", "Shift", "Alt", "Meta" in that
// order, then the key as the keyboard event names it), what the shortcut
// layer turns it into (Control, Super), and the forms written by hand in the
// code (CmdOrCtrl).
const Accepted kAccepted[] = {
    {"Ctrl+Alt+D", character(kControl | kAlt, U'd')},
    {"Control+Shift+Space", named(kControl | kShift, NamedKey::Space)},
    {"Ctrl+Shift+M", character(kControl | kShift, U'm')},
    {"F5", named(0, NamedKey::F5)},
    {"F24", named(0, NamedKey::F24)},
    {"Ctrl+Shift+Delete", named(kControl | kShift, NamedKey::Delete)},
    {"CmdOrCtrl+Enter", named(kControl, NamedKey::Enter)},
    {"CmdOrCtrl+.", character(kControl, U'.')},
    {"CommandOrControl+Return", named(kControl, NamedKey::Enter)},
    {"Super+K", character(kSuper, U'k')},
    {"Meta+Space", named(kSuper, NamedKey::Space)},
    {"Cmd+Option+P", character(kSuper | kAlt, U'p')},
    {"control+shift+a", character(kControl | kShift, U'a')},
    {" Ctrl + Shift + A ", character(kControl | kShift, U'a')},
    {"Shift+Ctrl+A", character(kControl | kShift, U'a')},
    // "+" is a key too: the settings write it after the joining "+".
    {"Ctrl++", character(kControl, U'+')},
    {"+", character(0, U'+')},
    {"Ctrl+Shift+1", character(kControl | kShift, U'1')},
    {"Ctrl+,", character(kControl, U',')},
    {"Ctrl+-", character(kControl, U'-')},
    {"Ctrl+=", character(kControl, U'=')},
    {"Ctrl+/", character(kControl, U'/')},
    {"Ctrl+;", character(kControl, U';')},
    {"Ctrl+'", character(kControl, U'\'')},
    {"Ctrl+[", character(kControl, U'[')},
    {"Ctrl+]", character(kControl, U']')},
    {"Ctrl+\\", character(kControl, U'\\')},
    {"Ctrl+`", character(kControl, U'`')},
    // The upper-cased characters of a French layout.
    {"Ctrl+É", character(kControl, U'é')},
    {"Ctrl+é", character(kControl, U'é')},
    {"Ctrl+&", character(kControl, U'&')},
    {"Alt+€", character(kAlt, U'€')},
    {"Ctrl+ArrowUp", named(kControl, NamedKey::Up)},
    {"Ctrl+Left", named(kControl, NamedKey::Left)},
    {"Home", named(0, NamedKey::Home)},
    {"Shift+PageDown", named(kShift, NamedKey::PageDown)},
    {"Ctrl+Backspace", named(kControl, NamedKey::Backspace)},
    {"Ctrl+Tab", named(kControl, NamedKey::Tab)},
    {"Ctrl+Escape", named(kControl, NamedKey::Escape)},
    {"Insert", named(0, NamedKey::Insert)},
    {"Ctrl+Numpad7", named(kControl, NamedKey::Numpad7)},
    {"Ctrl+Num0", named(kControl, NamedKey::Numpad0)},
    {"NumpadAdd", named(0, NamedKey::NumpadAdd)},
    {"NumpadEnter", named(0, NamedKey::NumpadEnter)},
    {"Ctrl+KeyA", character(kControl, U'a')},
    {"Ctrl+Digit3", character(kControl, U'3')},
    {"Ctrl+Period", character(kControl, U'.')},
    {"Ctrl+Plus", character(kControl, U'+')},
    {"Pause", named(0, NamedKey::Pause)},
    {"PrintScreen", named(0, NamedKey::PrintScreen)},
    {"ContextMenu", named(0, NamedKey::ContextMenu)},
    {"AudioVolumeUp", named(0, NamedKey::VolumeUp)},
    {"MediaPlayPause", named(0, NamedKey::MediaPlayPause)},
};

// A refused text ends the loop, as there is no value to compare. A wrong one does not, and
// modifiers and key are compared apart so that the failure shows which differs.
TEST(Accelerator, AcceptsWhatTheSettingsAndTheCodeWrite) {
  for (const auto& [text, expected] : kAccepted) {
    auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, expected.modifiers) << text;
    EXPECT_EQ(parsed->key, expected.key) << text;
  }
}

// The reason is a fragment to find in the message, not the full sentence.
struct Refused {
  const char* text;
  const char* reason;
};

// The rows sit just beyond what is accepted. "Ctrl++" is the plus key, but "Ctrl+" has no key and
// "Ctrl++A" has an empty part. F24 passes while F0, F25 and the zero-padded F05 do not. Of two
// plain keys, as in "A+B", the first is the one named as no modifier.
const Refused kRefused[] = {
    {"", "texte vide"},
    {"   ", "texte vide"},
    {"Ctrl+", "touche principale absente"},
    {"Ctrl+Shift", "touche principale absente"},
    {"Shift", "touche principale absente"},
    {"Ctrl++A", "partie vide"},
    {"+A", "partie vide"},
    {"A+B", "« A » n'est pas une touche de modification"},
    {"Hyper+A", "« Hyper » n'est pas une touche de modification"},
    {"Ctrl+Foo", "touche « Foo » inconnue"},
    {"F0", "touche « F0 » inconnue"},
    {"F25", "touche « F25 » inconnue"},
    {"F05", "touche « F05 » inconnue"},
    {"Numpad10", "touche « Numpad10 » inconnue"},
    {"Ctrl+AB", "touche « AB » inconnue"},
    {"Ctrl+\x7f", "inconnue"},
    {"Ctrl+\xc3", "inconnue"},  // a cut UTF-8 sequence
};

// Besides its own reason, each message must contain the common "Raccourci « " wording, so a change
// to that wording fails every row.
TEST(Accelerator, RefusesWithASentenceNamingTheFault) {
  for (const auto& [text, reason] : kRefused) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.ok()) << "accepted: " << text;
    EXPECT_THAT(parsed.error(), HasSubstr("Raccourci « ")) << text;
    EXPECT_THAT(parsed.error(), HasSubstr(reason)) << text;
  }
}

}  // namespace
}  // namespace tolvek::plugins
