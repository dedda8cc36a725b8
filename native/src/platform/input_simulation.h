#pragma once
// Synthetic keyboard input into the application that has the focus.
//
// Keys are found on the keyboard layout in use when they are pressed, so a
// "v" or an "é" comes out right on AZERTY as on QWERTY; a character the layout
// does not have goes through a spare key, remapped for the time of that key.
//
// Not thread-safe: one instance per caller. Destroying an instance releases
// every key it still holds down.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace tolvek::platform {

// A key of a shortcut: the Control modifier, the Delete key or the key that
// gives a character on the current layout.
struct Key {
  enum class Kind { Control, Delete, Character };
  Kind kind = Kind::Control;
  char32_t character = 0;

  static Key control() { return {Kind::Control, 0}; }
  static Key del() { return {Kind::Delete, 0}; }
  static Key of(char32_t c) { return {Kind::Character, c}; }
  bool operator==(const Key&) const = default;
};

// The window that key events go to now.
struct KeyTarget {
  uint64_t window = 0;
  // The window is one of this process's own.
  bool ours = false;
  bool operator==(const KeyTarget&) const = default;
};

class InputSimulation {
 public:
  virtual ~InputSimulation() = default;

  // One key event each. A character key is pressed without Shift or other
  // level modifier, as a shortcut wants it.
  virtual Status key_down(Key key) = 0;
  virtual Status key_up(Key key) = 0;

  // Types the whole text as characters (line feeds as Return, tabs as Tab).
  // Every key pressed is released before it answers, on failure too.
  virtual Status type_text(std::string_view utf8) = 0;

  // Whether the user holds a modifier (Shift, Ctrl, Alt, Super, AltGr) down
  // now: keys sent meanwhile would reach the application with it.
  virtual Result<bool> modifiers_held() = 0;

  // Where key events would go now; nullopt when no window has the focus.
  virtual Result<std::optional<KeyTarget>> key_target() = 0;
};

}  // namespace tolvek::platform
