#include "deep_text/commands.h"

#include <thread>

#include "common/provided.h"
#include "deep_text/edit_text.h"
#include "deep_text/errors.h"
#include "injector/paste.h"

namespace tolvek::deep_text {
namespace {

template <typename Work>
Result<shell::Json> with_services(Work work) {
  auto backends = provided_deep_text_backends();
  if (!backends) return coded(kNoFocusedElement, backends.error());
  DeepTextServices services{
      .accessibility = *backends->accessibility,
      .open_input = backends->open_input,
      .paste =
          [](const std::string& text, const std::function<Status()>& before_keys) {
            auto turn = injector::take_paste_turn();
            auto paste = injector::provided_paste_services();
            if (!paste) return injector::PasteReport{coded(injector::kClipboardOpenFailed, paste.error())};
            paste->before_keys = before_keys;
            return injector::paste_with(*paste, text, kPasteSettle);
          },
      .take_key_turn = [] { return injector::take_paste_turn(); },
      .sleep = [](milliseconds pause) { std::this_thread::sleep_for(pause); },
      .clipboard = backends->clipboard,
  };
  return work(services);
}

}  // namespace

Result<shell::Json> apply_text_edits(const std::vector<EditInput>& edits, double min_score, const ShownPassage& shown) {
  return with_services([&](DeepTextServices& s) { return apply_text_edits_with(s, edits, min_score, shown); });
}

Result<shell::Json> read_caret_window(uint64_t before, uint64_t after) {
  return with_services([&](DeepTextServices& s) { return read_caret_window_with(s, before, after); });
}

Result<shell::Json> read_selection_clipboard(uint64_t settle_ms, uint64_t max_units) {
  return with_services([&](DeepTextServices& s) { return read_selection_with(s, milliseconds(settle_ms), max_units); });
}

}  // namespace tolvek::deep_text
