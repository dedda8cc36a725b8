// Re-executing the program: the same executable path (which holds the new
// version after an update), the arguments read back from /proc, and nothing
// inherited but standard input, output and error.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gio/gio.h>

#include "platform/linux/process_restart.h"

namespace tolvek::platform {

namespace restart_detail {

// "app\0--x\0" gives "app" and "--x"; two NULs in a row keep an empty argument in its place. A
// last piece without its NUL is kept too, and an empty block gives no arguments.
std::vector<std::string> split_command_line(std::string_view block) {
  std::vector<std::string> args;
  while (!block.empty()) {
    const size_t end = block.find('\0');
    args.emplace_back(block.substr(0, end));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return args;
}

// "/opt/app (deleted)" loses its last 10 characters, and "/opt/app" is returned if `exists`
// accepts it. A link without the suffix, or with no new file at that path, gives the empty string.
std::string executable_to_start(std::string_view link, bool (*exists)(const std::string&)) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.size() > kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted) {
    std::string replaced(link.substr(0, link.size() - kDeleted.size()));
    if (exists(replaced)) return replaced;
  }
  return "";
}

// Marking instead of closing leaves the descriptors usable if execv() fails and the old image
// carries on.
Status close_descriptors_on_exec() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return make_error(std::string("/proc/self/fd illisible : ") + std::strerror(errno));
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, the three standard streams, and this listing's
    // own descriptor, which closedir() closes.
    if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
    const int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(dir);
  return {};
}

}  // namespace restart_detail

namespace {

bool is_file(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Best effort: without a bus, or when a call fails or outlasts its 2000 ms, the restart goes on.
void release_bus_names(const std::vector<std::string>& names) {
  if (names.empty()) return;
  // The connection that owns the names: the process's shared session bus.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  for (const std::string& name : names) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  g_object_unref(bus);
}

}  // namespace

Status restart_process(const std::vector<std::string>& bus_names) {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string block((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> args = restart_detail::split_command_line(block);
  // Checked before any bus name is given up, so unreadable arguments leave the running process as
  // it was.
  if (args.empty()) return make_error("arguments de lancement illisibles");

  char link[4096] = {0};
  const ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
  std::string executable =
      length > 0 ? restart_detail::executable_to_start(std::string_view(link, length), is_file) : "";
  // This link leads to the running image even when its path has been removed.
  if (executable.empty()) executable = "/proc/self/exe";

  release_bus_names(bus_names);
  if (Status marked = restart_detail::close_descriptors_on_exec(); !marked) return marked;

  // The pointers reach into the strings of `args`, which must stay unchanged until execv().
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(executable.c_str(), argv.data());
  // execv() returns only on failure. This first error is the one reported, even if the second
  // attempt fails for another reason.
  const int failed = errno;
  if (executable != "/proc/self/exe") execv("/proc/self/exe", argv.data());
  return make_error(std::string("redémarrage impossible : ") + std::strerror(failed));
}

}  // namespace tolvek::platform
