#pragma once
// Accelerator texts ("Control+Shift+Space", "CmdOrCtrl+.", "Ctrl+Alt+D",
// "F5") as the settings record them and the pages register them.
//
// Parts are separated by "+" and read without regard to letter case: any
// number of modifiers, then exactly one key. Modifiers: Control/Ctrl,
// CmdOrCtrl (and its long forms, Control here), Shift, Alt/Option,
// Super/Meta/Command/Cmd. Keys: any single character ("A", "1", ".", "+",
// "É"), Space, Enter/Return, Tab, Backspace, Delete, Insert, Escape, the
// arrows, Home/End/PageUp/PageDown, F1-F24, the numeric keypad, the lock and
// media keys, and the key-code names of keyboard events (KeyA, Digit1,
// Period, Numpad1, ArrowUp...).

#include <string_view>

#include "common/result.h"
#include "platform/global_hotkeys.h"

namespace tolvek::plugins {

// Fails with a French sentence that names the faulty part.
Result<platform::Hotkey> parse_accelerator(std::string_view text);

}  // namespace tolvek::plugins
