#pragma once
// The command behind `inject_text`, on given facilities.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "injector/paste.h"
#include "shell/app.h"

namespace tolvek::injector {

// The settle delay of a dictated text.
inline constexpr milliseconds kInjectSettle{80};

// {"delivery", "clipboardRestored"} once Ctrl+V went out or the text was
// typed, else an error text. "delivery" is "pasted" when the focused
// application fetched the text, "left-on-clipboard" when it did not within the
// wait (the text then stays on the clipboard), "unconfirmed" when another
// client took the clipboard over so that the fetch could not be seen, "typed"
// for the fallback. "clipboardRestored" is false when the user's clipboard
// does not hold their content again.
//
// Pastes; when the paste failed before any key went out, types the text
// instead. A paste that failed after Ctrl+V went out is never followed by
// typing: the text would arrive twice.
//
// Nothing is sent into one of our own windows, nor, when `target` is given,
// into any window but that one: the answer is then kOwnWindow or
// kTargetChanged, and the clipboard is untouched.
Result<shell::Json> inject_with(PasteServices& services, const std::string& text,
                                std::optional<uint64_t> target = std::nullopt);

// The "delivery" of a paste whose Ctrl+V went out, from what the clipboard
// saw of the fetch.
std::string_view delivery_of(platform::FetchState fetch);

// The answer to an empty text: nothing to paste, the clipboard untouched.
shell::Json nothing_to_inject();

// Where a text would go now: {"window": id, "own": bool}, or null when no
// window has the focus.
Result<shell::Json> key_target_with(PasteServices& services);

}  // namespace tolvek::injector
