#pragma once
// The error codes of the paste path. Callers match a code by substring and
// never parse what follows ": ". Every code is declared, with the French
// text a page shows for it, in the bridge contract
// (web/src/shared/shell/bridge-contract.json); the test BridgeContract fails
// when a code is missing on either side.

#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvek::injector {

inline constexpr std::string_view kClipboardOpenFailed = "CLIPBOARD_OPEN_FAILED";
inline constexpr std::string_view kClipboardSnapshotFailed = "CLIPBOARD_SNAPSHOT_FAILED";
inline constexpr std::string_view kClipboardSetFailed = "CLIPBOARD_SET_FAILED";
inline constexpr std::string_view kPasteKeysFailed = "PASTE_KEYS_FAILED";
inline constexpr std::string_view kClipboardReopenFailed = "CLIPBOARD_REOPEN_FAILED";
inline constexpr std::string_view kClipboardRestoreFailed = "CLIPBOARD_RESTORE_FAILED";
// Nothing was sent: the user still held Ctrl, Alt, Shift or Super when the
// keys were to go.
inline constexpr std::string_view kModifierHeld = "MODIFIER_HELD";
// The keyboard could not be reached or read before the keys, or the typed
// fallback failed: nothing or only part of the text was typed.
inline constexpr std::string_view kKeyboardUnavailable = "KEYBOARD_UNAVAILABLE";
// Nothing was sent: the window the text was meant for lost the focus.
inline constexpr std::string_view kTargetChanged = "TARGET_CHANGED";
// Nothing was sent: one of our own windows has the focus, and keys into it
// would wait on ourselves.
inline constexpr std::string_view kOwnWindow = "OWN_WINDOW";

// "CODE: detail".
inline Error coded(std::string_view code, std::string_view detail) {
  std::string text(code);
  text += ": ";
  text += detail;
  return make_error(std::move(text));
}

}  // namespace tolvek::injector
