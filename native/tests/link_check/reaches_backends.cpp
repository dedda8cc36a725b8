// What the link check must refuse: a module that makes a backend itself
// and calls a system library directly. Compiled, never linked.
#include <memory>

#include "platform/files.h"

extern "C" void* XOpenDisplay(const char* name);

namespace tolvek::platform {
std::unique_ptr<Files> make_posix_files();
}

namespace tolvek::link_check {
bool reaches_backends() { return platform::make_posix_files() != nullptr && XOpenDisplay(nullptr) != nullptr; }
}  // namespace tolvek::link_check
