/*
 * Keeps three sets of paths, for files, directories and other entries, and treats a path found in
 * none of them as absent. Paths are compared as plain strings, with no normalisation. Methods that
 * touch these sets take the one mutex, then rely on private helpers that do not lock; the mutex is
 * not recursive, so a locked method must not call another locking one. An atomic write goes
 * through a temporary entry in the same map, which makes an interrupted write visible to the
 * reading and listing methods.
 */
#pragma once
// In-memory files for unit tests: files with their bytes and permission
// bits, directories, entries that are neither (what a symbolic link, a pipe
// or a device is to the code that looks), a temporary file per atomic write
// (left behind when the write stops before its rename, as a crash would
// leave it), and scripted user directories and executable path.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tolvek::fake {

class FakeFiles : public platform::Files {
 public:
  // Script.
  std::string data_home = "/home/medecin/.local/share";
  std::string config_home = "/home/medecin/.config";
  // This and the two directories above are read without the lock, so set them before other threads
  // use the object.
  Result<std::string> executable = std::string("/opt/velkaro-tolvek/velkaro-tolvek");

  // Puts a file there as another program would, its directories with it.
  void put(const std::string& path, std::string bytes, unsigned mode = 0644) {
    std::lock_guard lock(mutex_);
    add_directories(parent_of(path));
    files_[path] = File{std::move(bytes), mode};
  }

  // Puts there something that is neither a file nor a directory: a
  // symbolic link, a pipe, a device.
  void put_other(const std::string& path) {
    std::lock_guard lock(mutex_);
    add_directories(parent_of(path));
    others_.insert(path);
  }

  std::optional<std::string> content(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second.bytes;
  }
  std::optional<unsigned> mode(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second.mode;
  }
  bool exists(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return kind_of(path) != platform::FileKind::Absent;
  }
  // The names of the files directly in `directory`.
  std::vector<std::string> list(const std::string& directory) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // Only direct children match, because the whole parent is compared. The cut drops the
    // directory and its slash: "/a/b.txt" listed in "/a" gives substr(3), "b.txt".
    for (const auto& [path, file] : files_)
      if (parent_of(path) == directory) names.push_back(path.substr(directory.size() + 1));
    return names;
  }

  Status write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode,
                               const platform::AtomicWriteHooks& hooks) override {
    std::string temporary;
    {
      std::lock_guard lock(mutex_);
      const std::string directory = parent_of(path);
      // The directory must already be known, through put(), put_other() or make_directories();
      // unlike put(), a write does not create it.
      if (directories_.count(directory) == 0)
        return make_error("création impossible d'un fichier temporaire pour " + path + " : No such file or directory");
      // The first write to "/a/b.txt" uses "/a/.b.txt.tmp-1". The counter grows with each write,
      // so a temporary file left by an earlier one is not overwritten.
      temporary = directory + "/." + path.substr(directory.size() + 1) + ".tmp-" + std::to_string(++temporaries_);
      files_[temporary] = File{std::string(bytes), mode};
    }
    // The hook runs with the lock released, so it can inspect this object without deadlocking. If
    // it returns an error, the target keeps its former bytes and mode and the temporary file
    // stays.
    if (hooks.before_rename) {
      if (auto go_on = hooks.before_rename(temporary); !go_on) return go_on;
    }
    std::lock_guard lock(mutex_);
    // The mode comes along with the bytes: an existing target takes the mode given to this write,
    // not its old one.
    files_[path] = files_[temporary];
    files_.erase(temporary);
    return {};
  }

  Result<std::optional<std::string>> read_whole_file(const std::string& path) override {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    // A missing file is a success holding an empty optional, distinct from a file with no bytes.
    // Directories and other entries also read as missing here, whereas read_regular_file() refuses
    // them.
    if (found == files_.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second.bytes);
  }

  Result<std::optional<std::string>> read_regular_file(const std::string& path) override {
    std::lock_guard lock(mutex_);
    switch (kind_of(path)) {
      case platform::FileKind::Absent:
        return std::optional<std::string>();
      case platform::FileKind::Regular:
        return std::optional<std::string>(files_.at(path).bytes);
      default:
        return make_error("lecture refusée de " + path + " : ce n'est pas un fichier ordinaire");
    }
  }

  Result<platform::FileKind> file_kind(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return kind_of(path);
  }

  Result<std::vector<std::string>> list_directory(const std::string& path) override {
    std::lock_guard lock(mutex_);
    if (directories_.count(path) == 0)
      return make_error("lecture impossible du dossier " + path + " : No such file or directory");
    std::vector<std::string> names;
    // Generic because the file map yields pairs and the two sets yield strings; key_of() gets the
    // path from either. Names come out as files, then directories, then others, sorted within each
    // group.
    const auto add_children = [&](const auto& paths) {
      for (const auto& entry : paths) {
        const std::string& child = key_of(entry);
        if (parent_of(child) == path) names.push_back(child.substr(path.size() + 1));
      }
    };
    add_children(files_);
    add_children(directories_);
    add_children(others_);
    return names;
  }

  Status make_directories(const std::string& path, unsigned) override {
    std::lock_guard lock(mutex_);
    if (path.empty()) return make_error("dossier vide");
    // Checks the path and its ancestors before adding anything, so a refusal leaves the
    // directories unchanged. For "/a/b/c" it tests "/a/b/c", "/a/b" and "/a".
    for (std::string prefix = path; !prefix.empty() && prefix != "/"; prefix = parent_of(prefix))
      if (files_.count(prefix) != 0 || others_.count(prefix) != 0)
        return make_error("le chemin " + path + " n'est pas un dossier");
    add_directories(path);
    return {};
  }

  Status remove_file(const std::string& path) override {
    std::lock_guard lock(mutex_);
    // Erasing an unknown path does nothing, so removing a missing file succeeds. Directories are
    // not touched.
    files_.erase(path);
    others_.erase(path);
    return {};
  }

  Status rename_file(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(from);
    if (found == files_.end()) return make_error("renommage impossible de " + from + " : No such file or directory");
    // Taken out before the erase, which invalidates the iterator. Inserting last also keeps the
    // file when both names are the same; an existing target file is replaced.
    File moved = found->second;
    files_.erase(found);
    files_[to] = std::move(moved);
    return {};
  }

  Result<bool> rename_file_if_absent(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(from);
    if (found == files_.end()) return make_error("renommage impossible de " + from + " : No such file or directory");
    if (directories_.count(parent_of(to)) == 0)
      return make_error("renommage impossible de " + from + " : No such file or directory");
    // Any kind of entry at the target blocks the rename. That is reported as false, not as an
    // error, and the source stays in place. Check and move share one lock, so no other thread can
    // create the target in between.
    if (kind_of(to) != platform::FileKind::Absent) return false;
    File moved = found->second;
    files_.erase(found);
    files_[to] = std::move(moved);
    return true;
  }

  Result<unsigned> file_mode(const std::string& path) override {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    // Only files carry a mode here, so a directory or other entry gives this error too.
    if (found == files_.end()) return make_error("état illisible de " + path + " : No such file or directory");
    return found->second.mode;
  }

  Result<std::string> current_executable_path() override { return executable; }

  Result<std::string> user_directory(platform::UserDirectory which) override {
    return which == platform::UserDirectory::Data ? data_home : config_home;
  }

 private:
  struct File {
    std::string bytes;
    unsigned mode = 0644;
  };

  // Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives
  // ".".
  static std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
  }

  static const std::string& key_of(const std::string& path) { return path; }
  template <typename Value>
  static const std::string& key_of(const std::pair<const std::string, Value>& entry) {
    return entry.first;
  }

  // The caller must hold the lock.
  platform::FileKind kind_of(const std::string& path) const {
    if (files_.count(path) != 0) return platform::FileKind::Regular;
    if (directories_.count(path) != 0) return platform::FileKind::Directory;
    if (others_.count(path) != 0) return platform::FileKind::Other;
    return platform::FileKind::Absent;
  }

  void add_directories(const std::string& path) {
    // Adds the path and its ancestors. The stops at "/" and "." are needed because each is its own
    // parent, so the loop would not end without them.
    for (std::string prefix = path; !prefix.empty() && prefix != "/" && prefix != "."; prefix = parent_of(prefix))
      directories_.insert(prefix);
  }

  // Mutable so that the const queries can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
  std::set<std::string> directories_;
  std::set<std::string> others_;
  int temporaries_ = 0;
};

}  // namespace tolvek::fake
