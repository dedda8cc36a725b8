#pragma once
// Files that must survive a crash or a power cut: a write either leaves the
// old content whole or puts the new content in place, never a mix. Also the
// few per-user directories and paths the plugins rely on.
//
// Thread-safe: nothing here keeps state.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvek::platform {

struct AtomicWriteHooks {
  // Runs once the temporary file is written and flushed, just before it
  // replaces the target. An error stops the write there, as a crash would:
  // the target is untouched and the temporary file is left behind.
  std::function<Status(const std::string& temporary_path)> before_rename;
};

// Writes `bytes` to a temporary file in the target's directory, flushes it
// to disk, gives it `mode`, renames it over `path` and flushes the directory.
Status write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode = 0600,
                             const AtomicWriteHooks& hooks = {});

// The whole file; nullopt when it does not exist.
Result<std::optional<std::string>> read_whole_file(const std::string& path);

// The whole file when `path` itself is a regular file; nullopt when nothing
// is there. A symbolic link (to anything), a directory or a device fails,
// and nothing of it is opened beyond looking at what it is.
Result<std::optional<std::string>> read_regular_file(const std::string& path);

enum class FileKind { Absent, Regular, Directory, Other };
// What `path` itself is; a symbolic link is Other, whatever it points at.
Result<FileKind> file_kind(const std::string& path);

// The names in a directory, "." and ".." left out, in no set order.
Result<std::vector<std::string>> list_directory(const std::string& path);

// Creates the directory and its missing parents (new ones get `mode`).
Status make_directories(const std::string& path, unsigned mode = 0700);

// Removes a file; a file that does not exist is not an error.
Status remove_file(const std::string& path);

Status rename_file(const std::string& from, const std::string& to);
// Renames only when nothing is at `to`, in one step: false, and nothing
// moved, when something is there already.
Result<bool> rename_file_if_absent(const std::string& from, const std::string& to);

// Permission bits of an existing file.
Result<unsigned> file_mode(const std::string& path);

// The absolute path of the running executable.
Result<std::string> current_executable_path();

enum class UserDirectory { Data, Config };
// $XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or ~/.config. A
// relative XDG value is ignored, as the base-directory rules require.
Result<std::string> user_directory(UserDirectory which);

}  // namespace tolvek::platform
