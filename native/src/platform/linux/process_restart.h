#pragma once
// Starting the application again in place of the running one.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvek::platform {

// Replaces the process image with a fresh start of the application's
// executable, with the arguments and environment it was started with.
// First gives up the session-bus names in `bus_names` (the new image takes
// them again under the same process id) and marks every descriptor above
// standard error close-on-exec, so that nothing the old image held (display
// connections and their grabs, bus connections, listening sockets, locks)
// survives into the new one. Returns only when the new image cannot start.
Status restart_process(const std::vector<std::string>& bus_names);

// The pieces, exposed for tests.
namespace restart_detail {
// The NUL-separated argument block of /proc/<pid>/cmdline.
std::vector<std::string> split_command_line(std::string_view block);
// The file to execute, from the link text of /proc/self/exe: a replaced
// executable (an installed update) reads "<path> (deleted)", and the new
// file at <path> is the one to start. `exists` tells whether a path names a
// file. Empty: start /proc/self/exe itself.
std::string executable_to_start(std::string_view link, bool (*exists)(const std::string&));
// Marks every descriptor above standard error close-on-exec.
Status close_descriptors_on_exec();
}  // namespace restart_detail

}  // namespace tolvek::platform
