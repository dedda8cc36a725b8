#pragma once
// The error codes of the text-editing commands. Callers match a code by
// substring and never parse what follows ": ". The paste's own codes are
// those of the injector. Every code is declared, with the French text a
// page shows for it, in the bridge contract
// (web/src/shared/shell/bridge-contract.json); the test BridgeContract fails
// when a code is missing on either side.

#include <string_view>

#include "injector/errors.h"

namespace tolvek::deep_text {

using injector::coded;

inline constexpr std::string_view kNoFocusedElement = "NO_FOCUSED_ELEMENT";
// A password field, a terminal (for the copy), our own window, or an object
// without text: nothing of it is read.
inline constexpr std::string_view kReadUnsupportedField = "DEEP_TEXT_READ_UNSUPPORTED_FIELD";
inline constexpr std::string_view kGetValueFailed = "GET_VALUE_FAILED";
inline constexpr std::string_view kTrackingUnsupported = "TRACKING_UNSUPPORTED";
inline constexpr std::string_view kGetTextFailed = "GET_TEXT_FAILED";
inline constexpr std::string_view kSelectFailed = "SELECT_FAILED";
// The field after an edit is not the text the edit should have made.
inline constexpr std::string_view kEditCheckFailed = "EDIT_CHECK_FAILED";
inline constexpr std::string_view kInputInitFailed = "INPUT_INIT_FAILED";
inline constexpr std::string_view kCopyKeyFailed = "COPY_KEY_FAILED";
inline constexpr std::string_view kClipboardSetFailed = injector::kClipboardSetFailed;
inline constexpr std::string_view kPasteKeysFailed = injector::kPasteKeysFailed;

}  // namespace tolvek::deep_text
