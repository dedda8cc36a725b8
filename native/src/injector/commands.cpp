#include "injector/commands.h"

#include "injector/errors.h"
#include "injector/inject.h"

namespace tolvek::injector {

Result<shell::Json> inject_text(const std::string& text) {
  if (text.empty()) return shell::Json(nullptr);
  auto services = provided_paste_services();
  if (!services) return coded(kClipboardOpenFailed, services.error());
  return inject_with(*services, text);
}

}  // namespace tolvek::injector
