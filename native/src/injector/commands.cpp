#include "injector/commands.h"

#include "common/log.h"
#include "injector/errors.h"
#include "injector/inject.h"

namespace tolvek::injector {

Result<shell::Json> inject_text(Injector& injector, const std::string& text, std::optional<uint64_t> target) {
  if (text.empty()) return nothing_to_inject();
  // The start of the paste, which the stop-to-text benchmark times.
  LOG_DEBUG("velkaro_tolvek_lib::commands", "inject_text : collage demandé");
  // From a worker: the clipboard serves one paste at a time, and the hand-over
  // at exit waits for this one.
  const auto turn = injector.take_paste_turn();
  auto services = injector.paste_services();
  if (!services) return coded(kClipboardOpenFailed, services.error());
  return inject_with(*services, text, target);
}

Result<shell::Json> injection_target(const Injector& injector) {
  auto services = injector.paste_services();
  if (!services) return make_error(services.error());
  return key_target_with(*services);
}

}  // namespace tolvek::injector
