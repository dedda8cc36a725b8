#pragma once
#include <string_view>

namespace tolvek {
// Names the calling thread. The OS name is cut to 15 bytes (on a character
// boundary); logs use the full name.
void set_current_thread_name(std::string_view full_name);
}  // namespace tolvek
