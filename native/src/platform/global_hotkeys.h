#pragma once
// System-wide key combinations: the desktop tells us when one is pressed and
// released, whichever application has the focus.
//
// A combination is a set of modifiers and one key, named independently of
// the keyboard layout (a character or a named key); the implementation finds
// the physical key on the current layout and follows layout changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"

namespace tolvek::platform {

namespace modifier {
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kControl = 2;
inline constexpr uint8_t kAlt = 4;
inline constexpr uint8_t kSuper = 8;
}  // namespace modifier

// Keys by name; Character stands for every key that types a character.
// F1..F24 and Numpad0..Numpad9 are consecutive.
enum class NamedKey : uint8_t {
  Character,
  Space, Enter, Tab, Backspace, Delete, Insert, Escape,
  Home, End, PageUp, PageDown, Up, Down, Left, Right,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter, NumpadEqual,
  CapsLock, NumLock, ScrollLock, Pause, PrintScreen, ContextMenu,
  VolumeUp, VolumeDown, VolumeMute, MediaPlayPause, MediaStop, MediaNext, MediaPrevious,
};

struct HotkeyKey {
  NamedKey named = NamedKey::Character;
  // When `named` is Character: the character the key types (letters of
  // ASCII and Latin-1 in lower case).
  char32_t character = 0;
  bool operator==(const HotkeyKey&) const = default;
};

struct Hotkey {
  uint8_t modifiers = 0;  // modifier::k* bits
  HotkeyKey key;
  bool operator==(const Hotkey&) const = default;
};

enum class HotkeyState { Pressed, Released };

using HotkeyId = uint32_t;

// Called on the implementation's own thread, once per press and once per
// release of a grabbed combination. A key held down gives one press: the
// keyboard's auto-repeat never produces extra presses or releases.
using HotkeyListener = std::function<void(HotkeyId, HotkeyState)>;

// Thread-safe; grab and release wait for the display server's answer.
class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;
  // Takes the combination, whatever the state of the lock keys (Caps Lock,
  // Num Lock, Scroll Lock). Fails, holding nothing, when the key is not on
  // the current layout or another application holds the combination; the
  // error is a French sentence.
  virtual Status grab(HotkeyId id, const Hotkey& hotkey) = 0;
  // Gives the combination back; unknown ids are ignored.
  virtual void release(HotkeyId id) = 0;
};

}  // namespace tolvek::platform
