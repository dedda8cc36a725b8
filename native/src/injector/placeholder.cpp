#include "common/not_built.h"
#include "injector/commands.h"

namespace tolvek::injector {
Result<shell::Json> inject_text(const std::string&) { return not_built("inject_text"); }
}  // namespace tolvek::injector
