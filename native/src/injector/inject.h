#pragma once
// The command behind `inject_text`, on given facilities.

#include <string>

#include "common/result.h"
#include "injector/paste.h"
#include "shell/app.h"

namespace tolvek::injector {

// The settle delay of a dictated text.
inline constexpr milliseconds kInjectSettle{80};

// null once the text is at the caret, else an error text. Pastes; when the
// paste failed before any key went out, types the text instead. A paste that
// failed after Ctrl+V went out is never followed by typing: the text would
// arrive twice.
Result<shell::Json> inject_with(PasteServices& services, const std::string& text);

}  // namespace tolvek::injector
