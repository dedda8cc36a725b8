#pragma once
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "deep_text/edit_input.h"
#include "deep_text/edit_text.h"
#include "injector/paste.h"
#include "shell/app.h"

namespace tolvek::deep_text {

// Reading and editing text in other applications for the process, built by
// the composition root over the display's facilities and the injector, whose
// paste and key turn its edits share. The commands reach it as their state.
class DeepText {
 public:
  DeepText(DeepTextBackends backends, injector::Injector& injector);

  // The services of one command. Fails (NO_FOCUSED_ELEMENT) when the
  // application has no accessibility or keyboard.
  Result<DeepTextServices> services();

 private:
  DeepTextBackends backends_;
  injector::Injector& injector_;
};

Result<shell::Json> apply_text_edits(DeepText& deep_text, const std::vector<EditInput>& edits, double min_score,
                                     const ShownPassage& shown);
Result<shell::Json> read_caret_window(DeepText& deep_text, uint64_t before, uint64_t after);
Result<shell::Json> read_selection_clipboard(DeepText& deep_text, uint64_t settle_ms, uint64_t max_units);
}  // namespace tolvek::deep_text
