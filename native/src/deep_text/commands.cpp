#include "deep_text/commands.h"

#include <thread>

#include "deep_text/errors.h"

namespace tolvek::deep_text {

DeepText::DeepText(DeepTextBackends backends, injector::Injector& injector)
    : backends_(std::move(backends)), injector_(injector) {}

Result<DeepTextServices> DeepText::services() {
  if (backends_.accessibility == nullptr || !backends_.open_input)
    return coded(kNoFocusedElement, "accessibilité et clavier absents");
  return DeepTextServices{
      .accessibility = *backends_.accessibility,
      .open_input = backends_.open_input,
      .paste =
          [&injector = injector_](const std::string& text, const std::function<Status()>& before_keys,
                                  const std::function<bool()>& landed) {
            auto turn = injector.take_paste_turn();
            auto paste = injector.paste_services();
            if (!paste) return injector::PasteReport{coded(injector::kClipboardOpenFailed, paste.error())};
            paste->before_keys = before_keys;
            paste->landed = landed;
            return injector::paste_with(*paste, text, kPasteSettle);
          },
      .take_key_turn = [&injector = injector_] { return injector.take_paste_turn(); },
      .sleep = [](milliseconds pause) { std::this_thread::sleep_for(pause); },
      .clipboard = backends_.clipboard,
  };
}

namespace {

template <typename Work>
Result<shell::Json> with_services(DeepText& deep_text, Work work) {
  auto services = deep_text.services();
  if (!services) return make_error(services.error());
  return work(*services);
}

}  // namespace

Result<shell::Json> apply_text_edits(DeepText& deep_text, const std::vector<EditInput>& edits, double min_score,
                                     const ShownPassage& shown) {
  return with_services(deep_text,
                       [&](DeepTextServices& s) { return apply_text_edits_with(s, edits, min_score, shown); });
}

Result<shell::Json> read_caret_window(DeepText& deep_text, uint64_t before, uint64_t after) {
  return with_services(deep_text, [&](DeepTextServices& s) { return read_caret_window_with(s, before, after); });
}

Result<shell::Json> read_selection_clipboard(DeepText& deep_text, uint64_t settle_ms, uint64_t max_units) {
  return with_services(deep_text,
                       [&](DeepTextServices& s) { return read_selection_with(s, milliseconds(settle_ms), max_units); });
}

}  // namespace tolvek::deep_text
