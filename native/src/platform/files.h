#pragma once
// Files that must survive a crash or a power cut: a write either leaves the
// old content whole or puts the new content in place, never a mix. Also the
// few per-user directories and paths the plugins rely on.
//
// Thread-safe: an implementation keeps no state between calls.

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

enum class UserDirectory { Data, Config };

enum class FileKind { Absent, Regular, Directory, Other };

class Files {
 public:
  virtual ~Files() = default;

  // Writes `bytes` to a temporary file in the target's directory, flushes it
  // to disk, gives it `mode`, renames it over `path` and flushes the
  // directory.
  virtual Status write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode = 0600,
                                       const AtomicWriteHooks& hooks = {}) = 0;

  // The whole file; nullopt when it does not exist.
  virtual Result<std::optional<std::string>> read_whole_file(const std::string& path) = 0;

  // The whole file when `path` itself is a regular file; nullopt when
  // nothing is there. A symbolic link (to anything), a directory or a device
  // fails, and nothing of it is opened beyond looking at what it is.
  virtual Result<std::optional<std::string>> read_regular_file(const std::string& path) = 0;

  // What `path` itself is; a symbolic link is Other, whatever it points at.
  virtual Result<FileKind> file_kind(const std::string& path) = 0;

  // The names in a directory, "." and ".." left out, in no set order.
  virtual Result<std::vector<std::string>> list_directory(const std::string& path) = 0;

  // Creates the directory and its missing parents (new ones get `mode`).
  virtual Status make_directories(const std::string& path, unsigned mode = 0700) = 0;

  // Removes a file; a file that does not exist is not an error.
  virtual Status remove_file(const std::string& path) = 0;

  virtual Status rename_file(const std::string& from, const std::string& to) = 0;
  // Renames only when nothing is at `to`, in one step: false, and nothing
  // moved, when something is there already.
  virtual Result<bool> rename_file_if_absent(const std::string& from, const std::string& to) = 0;

  // Permission bits of an existing file.
  virtual Result<unsigned> file_mode(const std::string& path) = 0;

  // The absolute path of the running executable.
  virtual Result<std::string> current_executable_path() = 0;

  // $XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or ~/.config. A
  // relative XDG value is ignored, as the base-directory rules require.
  virtual Result<std::string> user_directory(UserDirectory which) = 0;
};

}  // namespace tolvek::platform
