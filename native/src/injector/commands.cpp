#include "injector/commands.h"

#include "injector/inject.h"

namespace tolvek::injector {

Result<shell::Json> inject_text(const std::string& text) {
  if (text.empty()) return shell::Json(nullptr);
  PasteServices services = system_paste_services();
  return inject_with(services, text);
}

}  // namespace tolvek::injector
