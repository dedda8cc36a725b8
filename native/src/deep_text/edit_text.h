#pragma once
// Reading the text around the caret or the selection of the focused field
// of another application, and applying located edits to it, through the
// accessibility layer, with the injector's paste for what is written.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "deep_text/edit_input.h"
#include "injector/paste.h"
#include "platform/accessibility.h"
#include "platform/clipboard.h"
#include "platform/input_simulation.h"

namespace tolvek::deep_text {

using std::chrono::milliseconds;

// The pause of the paste before the user's clipboard comes back.
inline constexpr milliseconds kPasteSettle{250};
// How long an edit may take to show in the field's text once its keys went
// out, and how often the text is read meanwhile.
inline constexpr milliseconds kEditShowWait{1500};
inline constexpr milliseconds kEditShowPoll{25};
// How long a selection may take to show in the field once it was made.
inline constexpr milliseconds kSelectShowWait{500};
// The pause after a modifier the user let go only while the keys waited:
// what the user did with it held (a click) may reach the field's text a
// moment after the release, and the selection is looked at again after it.
inline constexpr milliseconds kReleaseSettle{300};

struct DeepTextServices {
  platform::Accessibility& accessibility;
  std::function<Result<std::unique_ptr<platform::InputSimulation>>()> open_input;
  // Writes the text over the selection of the focused application: the
  // injector's paste, one at a time. `before_keys` is asked just before its
  // first key; its failure sends none. `landed` tells whether the field
  // shows the edit: the paste keeps serving the text until it does.
  std::function<injector::PasteReport(const std::string& text, const std::function<Status()>& before_keys,
                                      const std::function<bool()>& landed)>
      paste;
  // The turn of the paste, held while other keys go out.
  std::function<std::unique_lock<std::mutex>()> take_key_turn;
  std::function<void(milliseconds)> sleep;
  // For the copy of a selection that the accessibility layer cannot read;
  // none: such a selection is not read.
  platform::Clipboard* clipboard = nullptr;
};

// CaretWindow, or an error text.
Result<Json> read_caret_window_with(DeepTextServices& services, uint64_t before, uint64_t after);
// SelectionCapture, or an error text. The selection is read through the
// accessibility layer; only a field without text there is copied with
// Ctrl+C, waiting up to `settle` for the copy.
Result<Json> read_selection_with(DeepTextServices& services, milliseconds settle, uint64_t max_units);

// What stands on the clipboard while the copy runs.
inline constexpr std::string_view kCopyProbe = "\u200B__velkaro_tolvek_deep_text_copy_probe__\u200B";
// ApplyEditsReport, or an error text when the target cannot be read at all.
// The edits are placed in the shown passage only, found again in the field
// by its text; what lies outside it is never written. `uncertain` is the
// index of an edit whose keys went out without its result showing: the
// field may or may not hold it. `delivery` is what became of the last edit's
// pasted text, as inject_text says it ("left-on-clipboard": it stays on the
// clipboard), null when that edit sent no paste; `clipboardRestored` is false
// when a paste did not give the user's clipboard back.
Result<Json> apply_text_edits_with(DeepTextServices& services, const std::vector<EditInput>& edits, double min_score,
                                   const ShownPassage& shown);

// What apply_text_edits would do with the edits on the shown passage, for
// its preview: for each edit by request index, {index, start, end} in UTF-16
// units of the passage, or {index, reason}.
Json plan_text_edits_on(const std::vector<EditInput>& edits, double min_score, const ShownPassage& shown);

// The facilities of the display, which the application builds once.
struct DeepTextBackends {
  platform::Accessibility* accessibility = nullptr;
  std::function<Result<std::unique_ptr<platform::InputSimulation>>()> open_input;
  // The injector's clipboard.
  platform::Clipboard* clipboard = nullptr;
};

}  // namespace tolvek::deep_text
